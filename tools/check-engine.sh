#!/usr/bin/env bash
# The search engine (src/scan) reads nothing program-wide: what a search
# needs from outside comes in its services (scan/ScanServices.h), what its
# searches share comes from its scans manager (scan/ScanShared.h). Fails,
# naming file and line, when src/scan
#  - names a program-wide object of the layers below it, or a function that
#    reads one (the list below), or
#  - declares a variable of static storage that is not a constant (at
#    namespace scope, a static data member or a function's static), unless
#    the comment right above it calls it a test seam.
# What the build cannot see: a global is reachable from any library.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
status=0

# The program-wide objects below the engine, and the functions that read
# them for their caller.
names='gSettings|gDBLiteDesc|gStringsBank|gCrashFiles|IdCardsExt|IdCardsCodec|gLogs'
names+='|gLang|GetLangText|GetLangText1|GetLangText2|GetLangTextOr|GetLangInt'
names+='|gCommandLineParams|gStartFileOptions|gInitExe|InitStepCount|gHttp|gNetworkServers'
names+='|MediaPlayer|gMemLeak|DpiScaleFactor|MFStartupState|GetDecoderSettings'
names+='|GetDeviceList|GetNumDevices|GetDevice|CreateDeviceList|FreeDeviceList'
found="$(grep -rnwE "$names" src/scan --include='*.cpp' --include='*.h' || true)"
if [[ -n "$found" ]]; then
    echo "Program-wide objects named in the search engine (hand them in through sScanServices):" >&2
    echo "$found" >&2
    status=1
fi

found="$(find src/scan -type f \( -name '*.h' -o -name '*.cpp' \) -print0 | sort -z | xargs -0 perl -e '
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
')"
if [[ -n "$found" ]]; then
    echo "Variables of static storage in the search engine (make them members or constants; a test seam says so in its comment):" >&2
    echo "$found" >&2
    status=1
fi
exit $status
