# Top-level entry points: `make play` and `make test` do their own set-up on a fresh Debian 12 machine.

PACKAGES := cmake ninja-build g++ pkg-config libsdl2-dev zlib1g-dev libpng-dev \
            libjpeg62-turbo-dev libopenjp2-7-dev libvorbis-dev libogg-dev \
            libfreetype-dev fonts-dejavu-core libgtest-dev lua5.1 xvfb xauth \
            clang libclang-rt-14-dev

JOBS ?= $(shell nproc)
SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)
CMAKE_LAUNCHER := $(shell command -v ccache >/dev/null 2>&1 && echo -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)

.PHONY: deps test play build-test build-release bench bench-lua bench-raster fuzz clean

deps:
	@missing=""; \
	for p in $(PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "install ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "installing:$$missing"; \
	  $(SUDO) apt-get update && \
	  DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y --no-install-recommends $$missing; \
	fi

build/test/build.ninja:
	cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMG_SANITIZE=ON -DMG_WERROR=ON -DMG_LUA_GC_STRESS=ON $(CMAKE_LAUNCHER)

build-test: deps build/test/build.ninja
	cmake --build build/test -j $(JOBS)

# Short fuzz runs first, so that ctest's summary is the last thing printed; the exit code is ctest's.
test: build-test fuzz
	cd build/test && ctest --output-on-failure -j $(JOBS)

# Bounded libFuzzer runs of the script compiler, the chunk loader and the file parsers (clang builds).
# Each entry: binary, corpus folder under build/fuzz/fuzz_corpus/, seconds.
FUZZ_SECONDS ?= 60
FUZZERS := fuzz_lua_parse:parse:$(FUZZ_SECONDS) fuzz_lua_undump:undump:$(FUZZ_SECONDS) \
           fuzz_xml:xml:25 fuzz_archive:archive:15 fuzz_image:image:30 fuzz_font:font:30
FUZZ_TARGETS := fuzz_lua_parse fuzz_lua_undump fuzz_lua_corpus fuzz_xml fuzz_archive fuzz_image fuzz_font fuzz_file_corpus

build/fuzz/build.ninja:
	CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMG_FUZZ=ON $(CMAKE_LAUNCHER)

fuzz: deps build/fuzz/build.ninja
	cmake --build build/fuzz -j $(JOBS) --target $(FUZZ_TARGETS)
	@for f in $(FUZZERS); do \
	  bin=$${f%%:*}; rest=$${f#*:}; corpus=$${rest%%:*}; seconds=$${rest#*:}; \
	  mkdir -p build/fuzz/artifacts build/fuzz/work/$$corpus; \
	  echo "fuzzing $$bin for $$seconds s"; \
	  ./build/fuzz/$$bin -max_total_time=$$seconds -timeout=10 -print_final_stats=1 \
	    -artifact_prefix=build/fuzz/artifacts/ build/fuzz/work/$$corpus build/fuzz/fuzz_corpus/$$corpus \
	    > build/fuzz/$$bin.log 2>&1 || { tail -n 60 build/fuzz/$$bin.log; echo "$$bin found a crash"; exit 1; }; \
	  tail -n 3 build/fuzz/$$bin.log; \
	done

clean:
	rm -rf build
