# Top-level entry points: `make play` and `make test` do their own set-up on a fresh Debian 12 machine.

# libcairo2-dev only for the second peer of `make bench-raster`, xdotool only for the run of
# `make bench-level` led by real X input.
PACKAGES := cmake ninja-build g++ pkg-config libsdl2-dev zlib1g-dev libpng-dev \
            libjpeg62-turbo-dev libopenjp2-7-dev libvorbis-dev libogg-dev \
            libfreetype-dev fonts-dejavu-core libgtest-dev lua5.1 xvfb xauth \
            clang libclang-rt-14-dev libcairo2-dev xdotool

JOBS ?= $(shell nproc)
SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)
CMAKE_LAUNCHER := $(shell command -v ccache >/dev/null 2>&1 && echo -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)

.PHONY: deps test play build-test build-release bench bench-lua bench-raster bench-sound bench-particles bench-level bench-profiles assets fuzz clean

# Another apt-get (a second `make` at the same time, say) may hold the package locks: installing
# waits for dpkg's lock, and the package lists' lock, which that option does not cover, is tried
# again every 5 s for as long.
APT_LOCK_WAIT := 600
APT := $(SUDO) apt-get -o DPkg::Lock::Timeout=$(APT_LOCK_WAIT)
apt_update = for i in $$(seq $$(( $(APT_LOCK_WAIT) / 5 ))); do \
	  out=$$($(APT) update 2>&1) && break; \
	  echo "$$out" | grep -q "Could not get lock" && [ $$i -lt $$(( $(APT_LOCK_WAIT) / 5 )) ] || { echo "$$out"; exit 1; }; \
	  [ $$i = 1 ] && echo "waiting for the package lists: another apt-get holds them"; sleep 5; \
	done

deps:
	@missing=""; \
	for p in $(PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "install ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "installing:$$missing"; \
	  $(apt_update); \
	  DEBIAN_FRONTEND=noninteractive $(APT) install -y --no-install-recommends $$missing; \
	fi

build/test/build.ninja:
	cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMG_SANITIZE=ON -DMG_WERROR=ON -DMG_LUA_GC_STRESS=ON $(CMAKE_LAUNCHER)

build-test: deps build/test/build.ninja
	cmake --build build/test -j $(JOBS)

# The same answer for the same commit: ctest replays the fuzz seeds and saved reproductions
# (fuzz.* entries) but fuzzes nothing new; fresh fuzzing is `make fuzz`. Then the unit tests run once
# more in the Release build, the one the players get: every entry but the runs of the whole game
# (label playthrough; shell_flow, shell_signal_end, shell_velmora_xvfb), which take minutes and stay
# with the sanitizer build. The first run that fails ends it; the exit code and the last lines printed
# are that ctest's.
RELEASE_TESTS := -LE '^playthrough$$' -E '^shell_(flow|signal_end|velmora_xvfb)$$'
test: build-test build/release/build.ninja
	cd build/test && ctest --output-on-failure -j $(JOBS)
	cmake --build build/release -j $(JOBS)
	cd build/release && ctest --output-on-failure -j $(JOBS) $(RELEASE_TESTS)

build/release/build.ninja:
	cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release $(CMAKE_LAUNCHER)

build-release: deps build/release/build.ninja
	cmake --build build/release -j $(JOBS)

# Only the game and its tools (no test), then the game from the repository root, where assets/ is.
play: deps build/release/build.ninja
	cmake --build build/release -j $(JOBS) --target playable
	./build/release/velmora

bench: bench-lua bench-raster bench-sound bench-particles bench-level bench-profiles

bench-lua: deps build/release/build.ninja
	cmake --build build/release -j $(JOBS) --target bench-lua

bench-raster: deps build/release/build.ninja
	cmake --build build/release -j $(JOBS) --target bench-raster

# The sound mixer (30 resampled channels) and the Vorbis decoder, as fractions of real time.
bench-sound: deps build/release/build.ninja
	cmake --build build/release -j $(JOBS) --target bench-sound

# About 10,000 live particles of a typical effect per 12 ms step: animate and vertex-fill times,
# allocations; then members allocated into a pool of 20,000 after it was sized.
bench-particles: deps build/release/build.ninja
	cmake --build build/release -j $(JOBS) --target bench-particles

# The game as the player gets it, in a real window: from the logo through both levels led by test
# event scripts, then much of the first level led by real X input (xdotool), each screen standing and
# each action with its frames and share of a core beside its goal; then the level in-process (its load
# time, its frames drawn headless).
bench-level: deps build/release/build.ninja
	cmake --build build/release -j $(JOBS) --target bench-level

# Saving 255 full profiles: when the file changes, and when nothing changed (the autosave's case,
# goal under 1 ms).
bench-profiles: deps build/release/build.ninja
	cmake --build build/release -j $(JOBS) --target bench-profiles

# Re-makes the demo's pictures, sounds and level files under assets/ (they are checked in; needs
# the Debian packages listed at the top of tools/assetgen/make-assets.sh), and leaves a designer's
# picture of every scene with its finds outlined, and their measures, in build/assets-preview.
assets:
	tools/assetgen/make-assets.sh build/assets-preview

# Fresh libFuzzer runs under a time budget (clang builds), to run before stopping work: the script
# compiler, loader, libraries and host, the file and name parsers, animations, meshes, Ogg sounds,
# mark-up text and window scripts. FUZZ_SECONDS is one budget shared by every fuzz step in
# proportion to its weight (0 skips fuzzing); `make fuzz FUZZ_SECONDS=1800` for a longer run.
# Every fuzzer runs even when an earlier one found something; what they find is kept in
# build/fuzz/artifacts/ (copy it to tests/fuzz/repro/<corpus>/ with the fix, so that ctest
# replays it from then on), and the step fails at the end.
# Each entry: binary, corpus folder (build/fuzz/work/ and build/fuzz/fuzz_corpus/ hold what
# the runs learn; tests/fuzz/seeds/ and tests/fuzz/repro/ are read; a tests/fuzz/seeds/<corpus>.dict
# is passed as the dictionary), weight.
FUZZ_SECONDS ?= 300
FUZZERS := fuzz_lua_parse:parse:20 fuzz_lua_undump:undump:20 fuzz_lua_libs:libs:30 \
           fuzz_lua_libs_gcstress:libs:15 fuzz_script_host:host:15 fuzz_xml:xml:10 \
           fuzz_archive:archive:6 fuzz_image:image:12 fuzz_font:font:12 fuzz_settings:settings:8 \
           fuzz_names:names:8 fuzz_portal:portal:6 fuzz_particles:particles:10 \
           fuzz_animation:animation:8 fuzz_mesh:mesh:4 fuzz_ogg:ogg:10 fuzz_markup:markup:10 \
           fuzz_windowscript:windowscript:15 fuzz_profiles:profiles:6
FUZZERS += fuzz_level:level:10 fuzz_gamescreens:gamescreens:15 fuzz_overlays:overlays:10
FUZZ_TARGETS := $(foreach f,$(FUZZERS),$(firstword $(subst :, ,$f))) fuzz_lua_corpus fuzz_file_corpus mg-lua
# Further fuzz steps (a differential run, say): add `name:weight` to FUZZ_EXTRA, the binaries
# they need to FUZZ_TARGETS, and a rule `name:` whose recipe runs for $(call fuzz_seconds,weight)
# seconds; `make fuzz` runs each after the fuzzers, from the repository root, with build/fuzz built.
FUZZ_EXTRA ?= lua_differential:20
FUZZ_WEIGHT_TOTAL = $(shell echo $$(( $(foreach f,$(FUZZERS) $(FUZZ_EXTRA),$(lastword $(subst :, ,$f)) +) 0 )))
# A step's share of the budget, rounded up so that no step gets 0 while the budget is not 0.
fuzz_seconds = $(shell echo $$(( ($(FUZZ_SECONDS) * $(1) + $(FUZZ_WEIGHT_TOTAL) - 1) / $(FUZZ_WEIGHT_TOTAL) )))

build/fuzz/build.ninja:
	CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMG_FUZZ=ON $(CMAKE_LAUNCHER)

ifeq ($(strip $(FUZZ_SECONDS)),0)
fuzz:
	@echo "fuzzing skipped (FUZZ_SECONDS=0)"
else
fuzz: deps build/fuzz/build.ninja
	cmake --build build/fuzz -j $(JOBS) --target $(FUZZ_TARGETS)
	@failed=""; for f in $(FUZZERS); do \
	  bin=$${f%%:*}; rest=$${f#*:}; corpus=$${rest%%:*}; weight=$${rest#*:}; \
	  seconds=$$(( ($(FUZZ_SECONDS) * weight + $(FUZZ_WEIGHT_TOTAL) - 1) / $(FUZZ_WEIGHT_TOTAL) )); \
	  mkdir -p build/fuzz/artifacts build/fuzz/work/$$corpus build/fuzz/fuzz_corpus/$$corpus; \
	  inputs=""; for d in tests/fuzz/seeds/$$corpus tests/fuzz/repro/$$corpus; do [ -d $$d ] && inputs="$$inputs $$d"; done; \
	  dict=""; [ -f tests/fuzz/seeds/$$corpus.dict ] && dict=-dict=tests/fuzz/seeds/$$corpus.dict; \
	  echo "fuzzing $$bin for $$seconds s"; \
	  if ./build/fuzz/$$bin -max_total_time=$$seconds -timeout=10 -print_final_stats=1 $$dict \
	    -artifact_prefix=build/fuzz/artifacts/$$bin- build/fuzz/work/$$corpus build/fuzz/fuzz_corpus/$$corpus $$inputs \
	    > build/fuzz/$$bin.log 2>&1; then tail -n 3 build/fuzz/$$bin.log; \
	  else tail -n 40 build/fuzz/$$bin.log; echo "$$bin found a fault (build/fuzz/$$bin.log)"; failed="$$failed $$bin"; fi; \
	done; \
	if [ -n "$$failed" ]; then echo "fuzzing found faults in:$$failed; inputs kept in build/fuzz/artifacts/"; \
	  ls build/fuzz/artifacts/; exit 1; fi
	@for e in $(foreach e,$(FUZZ_EXTRA),$(firstword $(subst :, ,$e))); do \
	  $(MAKE) --no-print-directory $$e || exit 1; \
	done
endif

# Random programs run by our interpreter and by lua5.1, outputs compared; a differing program is
# kept in build/fuzz/artifacts/differential with both outputs.
.PHONY: lua_differential
lua_differential:
	lua5.1 tests/lua/differential/difftest.lua --mg build/fuzz/mg-lua --time $(call fuzz_seconds,20) \
	  --work build/fuzz/work/differential --keep build/fuzz/artifacts/differential

clean:
	rm -rf build
