# What the benchmark scripts share; sourced, with here (the tools folder),
# top (the checkout), build and dir (as given, possibly empty) set. Sets
# build (./build-rel, then ./build, unless given), quenlowe (the headless
# search program of that build) and dir (BUILD/corpora unless given, made
# and absolute), and installs the packages of bench-packages.txt that are
# missing.
if [ -z "$build" ]; then
  build="$top/build-rel"; [ -d "$build" ] || build="$top/build"
fi
quenlowe="$(cd "$build" && pwd)/tools/driver/quenlowe-find-identical"
[ -x "$quenlowe" ] || { echo "no $quenlowe: build it first (cmake -DCMAKE_BUILD_TYPE=Release)"; exit 1; }
[ -n "$dir" ] || dir="$build/corpora"
mkdir -p "$dir"; dir="$(cd "$dir" && pwd)"

missing=()
while read -r pkg; do
  pkg="${pkg%%#*}"; pkg="$(echo "$pkg" | tr -d '[:space:]')"
  [ -n "$pkg" ] || continue
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
done < "$here/bench-packages.txt"
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
