#!/usr/bin/env bash
# Seeds of the audio decoding target, made by the ffmpeg command: short sounds
# in WAV (16-bit and 8-bit), FLAC, MP3, Ogg Vorbis, Opus, M4A and WMA, and
# 16 s sounds at 8 kHz and low bit rates (under the fuzzer's 64 KiB) that the
# fingerprint decodes, and an MP3 whose frames change from one channel to two.
#   audio-seeds.sh audio_decode <folder>
set -euo pipefail
folder="$2"
mkdir -p "$folder"
gen() { ffmpeg -v error -f lavfi -i "sine=frequency=440:beep_factor=3:sample_rate=$1:duration=$2" "${@:3}" -y; }
gen 8000 1 -ac 2 "$folder/s16.wav"
gen 8000 1 -c:a pcm_u8 "$folder/u8.wav"
gen 8000 1 "$folder/tone.flac"
gen 22050 1 "$folder/tone.mp3"
gen 22050 1 -c:a libvorbis "$folder/tone.ogg"
gen 48000 1 -c:a libopus "$folder/tone.opus"
gen 22050 1 -c:a aac "$folder/tone.m4a"
gen 22050 1 -c:a wmav2 "$folder/tone.wma"
gen 8000 16 -b:a 8k "$folder/long.mp3"
gen 8000 16 -c:a libopus -b:a 6k "$folder/long.opus"
gen 8000 16 -c:a libvorbis -q:a -1 "$folder/long.ogg"
gen 8000 16 -c:a aac -b:a 8k "$folder/long.m4a"
gen 8000 16 -compression_level 12 "$folder/long.flac"
gen 22050 1 -ac 1 -b:a 32k -write_xing 0 -id3v2_version 0 "$folder/mono.part.mp3"
gen 22050 1 -ac 2 -b:a 32k -write_xing 0 -id3v2_version 0 "$folder/stereo.part.mp3"
cat "$folder/mono.part.mp3" "$folder/stereo.part.mp3" > "$folder/monostereo.mp3"
rm "$folder/mono.part.mp3" "$folder/stereo.part.mp3"
