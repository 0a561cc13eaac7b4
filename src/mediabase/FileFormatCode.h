#pragma once

// The format codes of files, which the file-type cards, the format sniffing
// and the decoders share.

#include <cstdint>

// The 16-bit format code of a file (the file-type cards' field FF); the high
// bits name the kind.
// A plain enumeration, since codes are compared with and combined into the
// 32-bit result of IdentifyFileFormat; any 16-bit value may be stored.
enum FileFormatCode : std::uint16_t
{
    ffNone = 0x0000,

    ffImage = 0x1000, // image of no particular format
    ffJPEG = 0x1001,
    ffPNG = 0x1002,
    ffBMP = 0x1003,
    ffTIFF = 0x1004,
    ffGIF = 0x1005,
    ffICO = 0x1006,
    ffJPEG2000 = 0x1007,
    ffJPEGXL = 0x1008,
    ffIFF = 0x1009,
    ffPPM = 0x100A,
    ffPCX = 0x100B,
    ffTGA = 0x100C,
    ffPBM = 0x100D,
    ffSGI = 0x100E,
    ffQOI = 0x100F,
    ffWebP = 0x1010,
    ffHEIC = 0x1011,
    ffAVIF = 0x1012,
    ffPSD = 0x1013,
    ffRAW = 0x1014, // camera RAW

    ffVideo = 0x2000, // video of no particular container
    ffAVI = 0x2001,
    ffMKV = 0x2002,
    ffWMV = 0x2003,
    ffMP4 = 0x2004,
    ffMOV = 0x2005,
    ffASF = 0x2006,

    ffAudio = 0x4000, // audio of no particular format
    ffMP3 = 0x4001,
    ffFLAC = 0x4002,
    ffMP2 = 0x4003,
    ffWMA = 0x4004,
    ffAC3 = 0x4005,
    ffM4A = 0x4006,
    ffAMR = 0x4007,
    ffOgg = 0x4008,
    ffOpus = 0x4009,
    ffMKA = 0x400A,
    ffAPE = 0x400B,
    ffMPC = 0x400C,
    ffWavPack = 0x400D,
    ffWAV = 0x400E,

    ffFolder = 0x8000,
};
