#!/usr/bin/env bash
# Installs a built Marquill into a fresh prefix and uses it from outside, with
# nothing but the installed files:
#   run.sh headers  BUILD_DIR WORK_DIR   every public header compiles alone, none
#                                        reaches Qt or a header not installed, none
#                                        is over 400 lines or shows the writer's internals
#   run.sh subdirectory SOURCE_DIR WORK_DIR      a project that adds the tree with
#                                        add_subdirectory gets the libraries only
#   run.sh internals SOURCE_DIR WORK_DIR    a program built against a copy of the tree
#                                        is not compiled again when the writer's state
#                                        changes, and relinked it still works
#   run.sh examples BUILD_DIR WORK_DIR   the installed examples built on their own
#                                        against the installed package, and run
#   run.sh consumer BUILD_DIR WORK_DIR VERSION   a project built with find_package(Marquill)
#                                        and the same program with pkg-config and g++
#                                        alone, each run and its PDF checked
set -euo pipefail
mode=$1 build=$2 work=$3 version=${4:-}
# A sanitized Marquill needs its users to link the sanitizers' runtime too.
flags=${MARQUILL_CONSUMER_FLAGS:-}
here=$(cd "$(dirname "$0")" && pwd)
fail() { echo "FAILED: $*" >&2; exit 1; }

rm -rf "$work" && mkdir -p "$work"
if [ "$mode" = subdirectory ]; then
  # Its own target named like an example (hello_pdf), and C++17 for itself:
  # Marquill's targets bring C++20 to what links them.
  mkdir -p "$work/src"
  cp "$here/first_pdf.cpp" "$work/src/hello_pdf.cpp"
  cat >"$work/src/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(Outer LANGUAGES CXX)
set(CMAKE_CXX_STANDARD 17)
add_subdirectory("$build" marquill)
add_executable(hello_pdf hello_pdf.cpp)
target_link_libraries(hello_pdf PRIVATE Marquill::pdf)
CMAKE
  cmake -S "$work/src" -B "$work/build" -G Ninja >"$work/configure.log" ||
    { cat "$work/configure.log"; fail "configuring with add_subdirectory"; }
  extra=$(ninja -C "$work/build" -t targets all | grep -oE '^[^ :]+' |
    grep -E '^(marquill|marquill_app|marquill_gui|marquill_platform_data|marquill_platform_qt|marquill_test_support|faces_demo|invoice|delivery_note)$|^bench_|^fuzz_|_test$' |
    sort -u || true)
  [ -z "$extra" ] || fail "add_subdirectory builds more than the libraries: $extra"
  [ "$(cd "$work/build" && ctest -N | grep -c 'Test *#' || true)" = 0 ] ||
    fail "add_subdirectory adds tests to the outer project"
  cmake --build "$work/build" --target hello_pdf -j 4 >"$work/build.log" ||
    { cat "$work/build.log"; fail "building hello_pdf with add_subdirectory"; }
  "$work/build/hello_pdf" "$work/subdirectory.pdf"
  qpdf --check "$work/subdirectory.pdf" >/dev/null || fail "qpdf --check subdirectory.pdf"
  echo "add_subdirectory gives the libraries only"
  exit 0
fi
if [ "$mode" = internals ]; then
  # A copy of the tree, so that its writer can be changed: a program built
  # against it, the writer's state then changed inside the library, and the
  # program relinked without being compiled again.
  tar -C "$build" --exclude='./build*' --exclude=./.git -cf - . | (mkdir -p "$work/tree" && tar -C "$work/tree" -xf -)
  mkdir -p "$work/src"
  cp "$here/first_pdf.cpp" "$work/src/first_pdf.cpp"
  cat >"$work/src/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(Outer LANGUAGES CXX)
add_subdirectory("$work/tree" marquill)
add_executable(first_pdf first_pdf.cpp)
target_link_libraries(first_pdf PRIVATE Marquill::pdf)
CMAKE
  launcher=()
  if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  fi
  cmake -S "$work/src" -B "$work/build" -G Ninja "${launcher[@]}" >"$work/configure.log" ||
    { cat "$work/configure.log"; fail "configuring the copy"; }
  cmake --build "$work/build" --target first_pdf -j 4 >"$work/build.log" ||
    { cat "$work/build.log"; fail "building first_pdf"; }
  "$work/build/first_pdf" "$work/before.pdf"
  check_text() {
    qpdf --check "$1" >/dev/null || fail "qpdf --check $1"
    pdftotext -enc UTF-8 "$1" - | grep -qF "Hello from an installed Marquill" || fail "$1 lost its text"
  }
  check_text "$work/before.pdf"
  # Every field of the document's state moves: a program that had any of it
  # compiled in would now read the wrong bytes.
  impl=$work/tree/pdf/src/PdfDocImpl.h
  grep -q '^struct TPdfDoc::TImpl {$' "$impl" || fail "no TPdfDoc::TImpl in $impl"
  sed -i 's/^struct TPdfDoc::TImpl {$/&\n  std::int64_t FInternalsChanged[64] = {};/' "$impl"
  plan=$(ninja -C "$work/build" -n first_pdf)
  grep -q 'PdfDoc.cpp.o' <<<"$plan" || fail "the change did not rebuild the writer: $plan"
  if grep -q 'first_pdf.cpp.o' <<<"$plan"; then
    fail "a change inside the writer recompiles its user: the public headers reach its state"
  fi
  cmake --build "$work/build" --target first_pdf -j 4 >"$work/rebuild.log" ||
    { cat "$work/rebuild.log"; fail "rebuilding the library"; }
  "$work/build/first_pdf" "$work/after.pdf"
  check_text "$work/after.pdf"
  echo "a program compiled before the writer's state changed links and runs against it"
  exit 0
fi
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.log" || fail "cmake --install"
pcdir=$(dirname "$(find "$prefix" -name marquill-pdf.pc)")
libdir=$(dirname "$pcdir")

check_pdf() {  # FILE TEXT...
  local file=$1
  shift
  qpdf --check "$file" >/dev/null || fail "qpdf --check $file"
  local text
  text=$(pdftotext -enc UTF-8 "$file" -)
  for want in "$@"; do
    grep -qF -- "$want" <<<"$text" || fail "$file: no \"$want\" in its text: $text"
  done
}

case "$mode" in
  headers)
    count=0
    while IFS= read -r header; do
      name=${header#"$prefix/include/"}
      # Only the installed include root: a header that needs another one fails here.
      printf '#include <%s>\n' "$name" >"$work/one.cpp"
      g++ -std=c++20 -Wall -Wextra -Werror -fsyntax-only -I"$prefix/include" "$work/one.cpp" ||
        fail "$name does not compile alone"
      if grep -nE '#include [<"](Q|qt|marquill/(data|qt)/)' "$header"; then
        fail "$name includes Qt or an internal library"
      fi
      # A user's view: what a user calls, short enough to read, and none of the
      # writer's state or streaming machinery (a change there rebuilds no user).
      lines=$(wc -l <"$header")
      [ "$lines" -le 400 ] || fail "$name is $lines lines (at most 400)"
      if grep -nwE 'TPdfSpool|TPdfBlockWriter|TPdfPageNumbers|TPdfSizeReader|TPdfEncryptor|SetSpool' \
        "$header"; then
        fail "$name shows the writer's internals"
      fi
      count=$((count + 1))
    done < <(find "$prefix/include" -name '*.h' | sort)
    [ "$count" -ge 15 ] || fail "only $count public headers installed"
    echo "$count public headers compile alone"
    ;;
  consumer)
    # The project's sources copied out, so that nothing points into the tree.
    mkdir -p "$work/src"
    cp "$here/CMakeLists.txt" "$here/first_pdf.cpp" "$here/first_report.cpp" "$work/src/"
    cmake -S "$work/src" -B "$work/cmake-build" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
      -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" \
      >"$work/configure.log" || { cat "$work/configure.log"; fail "configuring against the package"; }
    cmake --build "$work/cmake-build" >"$work/build.log" || { cat "$work/build.log"; fail "building"; }
    "$work/cmake-build/first_pdf" "$work/cmake.pdf"
    check_pdf "$work/cmake.pdf" "Hello from an installed Marquill" 日本語のテキスト
    "$work/cmake-build/first_report" "$work/report.pdf"
    check_pdf "$work/report.pdf" 売上伝票 "Report from an installed Marquill"

    # One version everywhere: the package, the pkg-config files, the program.
    export PKG_CONFIG_PATH=$pcdir
    # A program built with g++ alone has no run path: shared libraries are
    # found as a user of an installed shared library finds them.
    export LD_LIBRARY_PATH=$libdir${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}
    for pc in marquill-platform marquill-pdf marquill-report; do
      [ "$(pkg-config --modversion $pc)" = "$version" ] || fail "$pc is not version $version"
    done
    grep -q "set(PACKAGE_VERSION \"$version\")" "$prefix"/lib*/cmake/Marquill/MarquillConfigVersion.cmake ||
      fail "the CMake package is not version $version"
    if [ -x "$prefix/bin/marquill" ]; then
      [ "$("$prefix/bin/marquill" --version)" = "marquill $version" ] ||
        fail "marquill --version is not $version"
      [ -f "$prefix/bin/U_RPT.layout" ] || fail "the application's layout file is not installed"
    fi
    [ -f "$prefix/share/doc/Marquill/examples/invoice/invoice.cpp" ] ||
      fail "the examples' sources are not installed"
    # The files state no language standard: the consumer chooses one of
    # C++20 or later (here C++23), which CMake's compile features say too.
    for pc in marquill-platform marquill-pdf marquill-report; do
      if pkg-config --cflags $pc | grep -q -- '-std='; then
        fail "$pc forces a language standard: $(pkg-config --cflags $pc)"
      fi
    done
    # shellcheck disable=SC2046
    g++ -std=c++23 $flags -o "$work/pc_first_pdf" "$work/src/first_pdf.cpp" \
      $(pkg-config --cflags --libs marquill-pdf) ||
      fail "g++ -std=c++23 with pkg-config marquill-pdf"
    "$work/pc_first_pdf" "$work/pkg-config.pdf"
    check_pdf "$work/pkg-config.pdf" "Hello from an installed Marquill" 日本語のテキスト
    # shellcheck disable=SC2046
    g++ -std=c++20 $flags -o "$work/pc_first_report" "$work/src/first_report.cpp" \
      $(pkg-config --cflags --libs marquill-report) || fail "g++ with pkg-config marquill-report"
    "$work/pc_first_report" "$work/pkg-config-report.pdf"
    check_pdf "$work/pkg-config-report.pdf" 売上伝票
    echo "consumer built with find_package and with pkg-config"
    ;;
  examples)
    # The installed examples' sources build on their own against the
    # installed package (their CMakeLists.txt finds it), and run.
    examples=$prefix/share/doc/Marquill/examples
    [ -f "$examples/CMakeLists.txt" ] || fail "the examples' CMakeLists.txt is not installed"
    cmake -S "$examples" -B "$work/examples-build" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
      -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" \
      >"$work/configure.log" || { cat "$work/configure.log"; fail "configuring the examples"; }
    cmake --build "$work/examples-build" -j 4 >"$work/build.log" ||
      { cat "$work/build.log"; fail "building the installed examples"; }
    b=$work/examples-build
    for program in hello_pdf faces_demo invoice drawing links encrypted textbox; do
      [ -x "$b/$program" ] || fail "the installed examples did not build $program"
    done
    "$b/hello_pdf" "$work/hello.pdf" >/dev/null
    qpdf --check "$work/hello.pdf" >/dev/null || fail "qpdf --check hello.pdf"
    "$b/textbox" "$work/textbox.pdf" >/dev/null
    check_pdf "$work/textbox.pdf" "Whatever does not fit" "「マルクイル・メンバーズ」"
    if [ -x "$b/delivery_note" ]; then
      "$b/delivery_note" "$examples/report/delivery_note.layout" "$work/delivery.pdf"
      check_pdf "$work/delivery.pdf" 納品書
      "$b/brand_letter" "$examples/report/brand_letter.layout" \
        /usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf "$work/brand.pdf"
      check_pdf "$work/brand.pdf" "Marquill Stationery"
    fi
    echo "the installed examples build alone against the installed package"
    ;;
  *) fail "usage: run.sh headers|consumer|examples|internals|subdirectory DIR WORK_DIR" ;;
esac
