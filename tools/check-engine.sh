#!/usr/bin/env bash
# The engine reads nothing program-wide: what a search needs from outside
# comes in its services (scan/ScanServices.h), what its searches share comes
# from its scans manager (scan/ScanShared.h), what the results model needs in
# the results' services (results/ScanResults.h), and the decoders and media
# readers are handed their settings and type catalogues by their owner.
# Fails, naming file and line, when
#  - the search engine (src/scan) or the results model (the units of
#    QUENLOWE_RESULTS_MODEL in src/CMakeLists.txt, so a new one is checked
#    too) names a program-wide object of the layers below it, or a function
#    that reads one (the list below), or declares a variable of static
#    storage that is not a constant (at namespace scope, a static data member
#    or a function's static), unless the comment right above it calls it a
#    test seam;
#  - the media folders name an object they are now handed (outside the unit
#    that keeps it for the program's start-up and windows).
# What the build cannot see: a global is reachable from any library.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
status=0

# The results model's units, as the build lists them.
model_units="$(sed -n '/^set(QUENLOWE_RESULTS_MODEL/,/)/p' src/CMakeLists.txt \
    | sed -e 's/set(QUENLOWE_RESULTS_MODEL//' -e 's/)//' | tr -s ' \t' '\n\n' | grep -v '^$' || true)"
if [[ -z "$model_units" ]]; then
    echo "src/CMakeLists.txt: no QUENLOWE_RESULTS_MODEL list found" >&2
    exit 1
fi
engine_files=()
while IFS= read -r -d '' file; do
    engine_files+=("$file")
done < <(find src/scan -type f \( -name '*.h' -o -name '*.cpp' \) -print0 | sort -z)
for unit in $model_units; do
    for file in "src/results/$unit.h" "src/results/$unit.cpp"; do
        [[ -f "$file" ]] && engine_files+=("$file")
    done
done

# The program-wide objects below the engine, and the functions that read
# them for their caller.
names='gSettings|gDBLiteDesc|gStringsBank|gCrashFiles|IdCardsExt|IdCardsCodec|gLogs'
names+='|gLang|GetLangText|GetLangText1|GetLangText2|GetLangTextOr|GetLangInt'
names+='|gCommandLineParams|gStartFileOptions|gInitExe|InitStepCount|gHttp|gNetworkServers'
names+='|MediaPlayer|gMemLeak|DpiScaleFactor|MFStartupState|GetDecoderSettings'
names+='|GetDeviceList|GetNumDevices|GetDevice|CreateDeviceList|FreeDeviceList'
names+='|ShowMsgDlg|gTheme'
found="$(grep -nwE "$names" "${engine_files[@]}" || true)"
if [[ -n "$found" ]]; then
    echo "Program-wide objects named in the engine (hand them in through the search's or the results' services):" >&2
    echo "$found" >&2
    status=1
fi

found="$(perl -e '
    my $word = qr/[A-Za-z_][\w:]*/;
    my $skip = qr/(?:const|constexpr|constinit|using|typedef|class|struct|union|enum|namespace|template|return|friend|case|default|goto|delete|public|private|protected|operator)\b/;
    for my $file (@ARGV) {
        open(my $in, "<", $file) or die "$file: $!";
        my @lines = <$in>;
        close $in;
        my $comment = "";
        for my $i (0 .. $#lines) {
            my $l = $lines[$i];
            chomp $l;
            if ($l =~ m{^\s*//(.*)}) {
                $comment .= " $1";
                next;
            }
            my $above = $comment;
            $comment = "";
            $l =~ s{//.*}{};
            1 while $l =~ s/<[^<>]*>//g; # template arguments
            my ($prefix, $name);
            if ($l =~ /^((?:(?:static|inline|extern|thread_local)\s+)*(?!$skip)$word(?:\s+$word)*?\s*[*&]*\s*)(?<![\w:])((?:\w+::)*[A-Za-z_]\w*)\s*(?:\[[^\]]*\])*\s*(?:=[^=]|\{|;)/) {
                ($prefix, $name) = ($1, $2);
            } elsif ($l =~ /^(\s+(?:(?:inline|thread_local)\s+)*static\s+(?:(?:inline|thread_local)\s+)*(?!$skip)$word(?:\s+$word)*?\s*[*&]*\s*)(?<![\w:])((?:\w+::)*[A-Za-z_]\w*)\s*(?:\[[^\]]*\])*\s*(?:=[^=]|\{|;)/) {
                ($prefix, $name) = ($1, $2);
            } else {
                next;
            }
            next if $prefix =~ /\bconst(?:expr|init)?\b/;
            next if $above =~ /test seam/i;
            printf "%s:%d: %s\n", $file, $i + 1, $name;
        }
    }
' "${engine_files[@]}")"
if [[ -n "$found" ]]; then
    echo "Variables of static storage in the engine (make them members or constants; a test seam says so in its comment):" >&2
    echo "$found" >&2
    status=1
fi

# What the media folders are handed: the decoders' settings (the start-up's
# record, mediabase/DecoderSettings, stays for the windows), the codec
# catalogue and the file-type catalogue.
media_names='GetDecoderSettings|IdCardsCodec|IdCardsExt'
found="$(grep -rnwE "$media_names" src/mediabase src/media src/fingerprint src/decode src/devices \
    --include='*.cpp' --include='*.h' \
    | grep -vE '^src/mediabase/DecoderSettings\.(h|cpp):|^src/media/IdCards\.(h|cpp):' || true)"
if [[ -n "$found" ]]; then
    echo "Objects the media folders are handed, read as program-wide ones (take them from the owner):" >&2
    echo "$found" >&2
    status=1
fi
exit $status
