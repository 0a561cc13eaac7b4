#!/usr/bin/env bash
# Checks that the folders of src/ stand on each other: a file may include the
# headers of its own folder and of the folders below it, never of one above.
# Prints file:line for each include that goes upward and fails; also fails
# for a folder of src/ that has no place in the order. The order, bottom
# first, is the one the README's map states. The program's entry point,
# src/main.cpp, stands beside the folders, above every one of them.
# The build keeps the coarser boundary between the libraries of the layer
# groups (src/CMakeLists.txt); it sees a header only under its folder, so
# every include of the program's own headers names the folder too, and no
# path climbs out of its folder with ".." (the form
# descriptions' ui_*.h and moc's output, both generated, alone stand bare).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

layers="platform lib dblite mediabase media fingerprint decode devices app startup scan widgets themes results ui"

cd "$root"
status=0
for dir in src/*/; do
    name="$(basename "$dir")"
    case " $layers " in
    *" $name "*) ;;
    *)
        echo "src/$name: folder without a layer; give it its place in tools/check-layers.sh and the README's map" >&2
        status=1
        ;;
    esac
done

mapfile -t files < <(find src -mindepth 2 -type f \( -name '*.h' -o -name '*.cpp' \) | sort)
if [ ${#files[@]} -gt 0 ]; then
    if ! awk -v layers="$layers" '
        BEGIN {
            n = split(layers, names, " ")
            for (i = 1; i <= n; ++i)
                rank[names[i]] = i
            failed = 0
        }
        FNR == 1 {
            split(FILENAME, parts, "/")
            own = parts[2]
        }
        /^[ \t]*#[ \t]*include[ \t]*"/ {
            header = $0
            sub(/^[ \t]*#[ \t]*include[ \t]*"/, "", header)
            sub(/".*$/, "", header)
            if (header ~ /(^|\/)\.\.\//) {
                printf "%s:%d: includes \"%s\" by a relative path\n", FILENAME, FNR, header
                failed = 1
                next
            }
            slash = index(header, "/")
            if (slash == 0) {
                if (header !~ /^(ui_[A-Za-z0-9_]+\.h|[A-Za-z0-9_]+\.moc|moc_[A-Za-z0-9_]+\.cpp)$/) {
                    printf "%s:%d: includes \"%s\" without its folder\n", FILENAME, FNR, header
                    failed = 1
                }
                next
            }
            folder = substr(header, 1, slash - 1)
            if ((folder in rank) && (own in rank) && rank[folder] > rank[own]) {
                printf "%s:%d: includes \"%s\": %s stands above %s\n", FILENAME, FNR, header, folder, own
                failed = 1
            }
        }
        END { exit failed }
    ' "${files[@]}"; then
        status=1
    fi
fi

if [ $status -ne 0 ]; then
    echo "Layers check failed (the order, bottom first: $layers)." >&2
fi
exit $status
