# Top-level entry points: `make play` and `make test` do their own set-up on a fresh Debian 12 machine.

PACKAGES := cmake ninja-build g++ pkg-config libsdl2-dev zlib1g-dev libpng-dev \
            libjpeg62-turbo-dev libopenjp2-7-dev libvorbis-dev libogg-dev \
            libfreetype-dev fonts-dejavu-core libgtest-dev lua5.1 xvfb xauth

JOBS ?= $(shell nproc)
SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)
CMAKE_LAUNCHER := $(shell command -v ccache >/dev/null 2>&1 && echo -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)

.PHONY: deps test play build-test build-release bench bench-lua bench-raster clean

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

test: build-test
	cd build/test && ctest --output-on-failure -j $(JOBS)

build/release/build.ninja:
	cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release $(CMAKE_LAUNCHER)

build-release: deps build/release/build.ninja
	cmake --build build/release -j $(JOBS)

play: build-release
	cd build/release && ./velmora

bench: bench-lua bench-raster

bench-lua: build-release
	cmake --build build/release --target bench-lua

bench-raster: build-release
	cmake --build build/release --target bench-raster

clean:
	rm -rf build
