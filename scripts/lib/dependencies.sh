# Cross-builds the third-party libraries from Debian's source packages.
#
# A recipe runs in a scratch folder and fills $out/include and $out/lib. Raise the number below, and the one in
# cmake/Dependencies.cmake, when a recipe changes.

dependencies_folder=$cache/dependencies-1
dependencies=(boost cryptopp googletest httplib jsoncpp lzma minizip pugixml sqlite)

cross=x86_64-w64-mingw32
cross_flags=(-O2 -fstack-protector-strong -D_WIN32_WINNT=0x0A00)

# apt with private lists, so that the machine's own set-up needs no deb-src entry.
private_apt() {
    local apt=$scratch/apt
    apt-get -qq -o Dir::Etc::sourcelist="$apt/sources.list" -o Dir::Etc::sourceparts="$apt/sources.list.d" \
        -o Dir::State::lists="$apt/lists" -o Dir::Cache="$apt/cache" -o APT::Sandbox::User="$(id -un)" \
        -o Acquire::Retries=3 "$@"
}

prepare_source_lists() {
    local apt=$scratch/apt list
    mkdir -p "$apt"/{sources.list.d,lists/partial,cache/archives/partial}
    touch "$apt/sources.list"
    for list in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [[ -f $list ]] || continue
        sed -nE 's/^deb +(.*debian.*)/deb-src \1/p' "$list" >>"$apt/sources.list"
    done
    for list in /etc/apt/sources.list.d/*.sources; do
        [[ -f $list ]] && grep -qi '^[^#]*debian' "$list" || continue
        sed -E 's/^Types:.*/Types: deb-src/' "$list" >"$apt/sources.list.d/${list##*/}"
    done
    private_apt update
}

# Unpacks a source package, with Debian's patches, and enters it.
enter_source() {
    private_apt source --only-source "$1"
    cd "$(find . -mindepth 1 -maxdepth 1 -type d)"
}

# archive NAME COMPILER [FLAG...] -- SOURCE...
archive() {
    local name=$1 compiler=$cross-$2-posix flags=()
    shift 2
    while [[ $1 != -- ]]; do
        flags+=("$1")
        shift
    done
    shift
    "$compiler" "${cross_flags[@]}" "${flags[@]}" -c "$@"
    "$cross-ar" rcs "$out/lib/lib$name.a" ./*.o
}

build_boost() {
    # Only this one folder: the rest of the host's headers must never reach the cross compiler.
    ln -s /usr/include/boost "$out/include/boost"
}

build_cryptopp() {
    enter_source libcrypto++
    make -j"$jobs" static CXX="$cross-g++-posix" AR="$cross-ar" RANLIB="$cross-ranlib" \
        CXXFLAGS="${cross_flags[*]} -DNDEBUG"
    mkdir "$out/include/cryptopp"
    cp ./*.h "$out/include/cryptopp"
    cp libcrypto*.a "$out/lib/libcryptopp.a"
}

build_googletest() {
    local source=/usr/src/googletest
    cp -r "$source"/google{test,mock}/include/. "$out/include"
    archive googletest g++ -std=c++20 -I"$out/include" -I"$source/googletest" -I"$source/googlemock" -- \
        "$source/googletest/src/gtest-all.cc" "$source/googlemock/src/gmock-all.cc"
}

build_httplib() {
    enter_source cpp-httplib
    cp httplib.h "$out/include"
}

build_jsoncpp() {
    enter_source libjsoncpp
    cp -r include/json "$out/include"
    archive jsoncpp g++ -std=c++20 -Iinclude -- src/lib_json/json_{reader,value,writer}.cpp
}

build_lzma() {
    enter_source 7zip
    mkdir "$out/include/lzma"
    cp C/*.h "$out/include/lzma"
    archive lzma gcc -D_7ZIP_ST -DZ7_ST -- C/{Lzma2Dec,LzmaDec,Lzma2Enc,LzmaEnc,LzFind,CpuArch}.c
}

build_minizip() {
    enter_source minizip
    mkdir "$out/include/minizip"
    cp {unzip,zip,ioapi}.h "$out/include/minizip"
    archive minizip gcc -DNOCRYPT -DNOUNCRYPT -- {unzip,zip,ioapi}.c
}

build_pugixml() {
    enter_source pugixml
    cp src/pugi{xml,config}.hpp "$out/include"
    archive pugixml g++ -std=c++20 -DNDEBUG -DPUGIXML_WCHAR_MODE -- src/pugixml.cpp
}

build_sqlite() {
    enter_source sqlite3
    ./configure --disable-tcl
    make sqlite3.c
    cp sqlite3.h "$out/include"
    archive sqlite gcc -DSQLITE_THREADSAFE=1 -DSQLITE_OMIT_LOAD_EXTENSION -- sqlite3.c
}

# The finished folder appears by one rename, so an interrupted build leaves nothing that looks done.
build_dependency() {
    local name=$1
    out=$scratch/$name.out
    mkdir -p "$out"/{include,lib} "$scratch/$name"
    cd "$scratch/$name"
    "build_$name"
    mv "$out" "$dependencies_folder/$name"
}

build_missing_dependencies() {
    local name missing=() failed=()
    local -A builders
    for name in "${dependencies[@]}"; do
        [[ -d $dependencies_folder/$name ]] || missing+=("$name")
    done
    ((${#missing[@]})) || return 0

    say "Building ${missing[*]} (once; this takes a few minutes)"
    mkdir -p "$dependencies_folder"
    prepare_source_lists
    for name in "${missing[@]}"; do
        (build_dependency "$name") >"$scratch/$name.log" 2>&1 &
        builders[$name]=$!
    done
    for name in "${missing[@]}"; do
        wait "${builders[$name]}" && continue
        tail -n 30 "$scratch/$name.log" >&2
        failed+=("$name")
    done
    ((${#failed[@]} == 0)) || die "could not build ${failed[*]}"
}
