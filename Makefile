# `make run` builds and starts velmora on the demo home, `make test` builds
# everything with sanitizers and runs every test, `make fuzz` runs the fuzz targets.
# nproc counts the CPUs this process may run on (its affinity mask), so a
# build started under taskset or in a CPU-limited container does not overload.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
BUILD_TEST := build/test
BUILD_RUN := build/release
BUILD_BENCH := build/bench
BUILD_FUZZ := build/fuzz
BUILD_DEB := build/deb
SECONDS ?= 60
PREFIX ?= /usr/local

.PHONY: all run test bench fuzz demo install uninstall deb clean

all: $(BUILD_RUN)/velmora

$(BUILD_RUN)/velmora: FORCE
	sh tools/need-packages.sh run
	cmake -S . -B $(BUILD_RUN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_TESTS=OFF >/dev/null
	cmake --build $(BUILD_RUN) -j $(JOBS) --target velmora

demo: $(BUILD_RUN)/velmora
	sh demo/make-home.sh build/demo-home

# Started in its home, so the editor commands find the directory file and log there.
run: demo
	cd build/demo-home && VELMORA=$(CURDIR)/build/demo-home $(CURDIR)/$(BUILD_RUN)/velmora

test:
	sh tools/need-packages.sh test
	cmake -S . -B $(BUILD_TEST) -DCMAKE_BUILD_TYPE=Debug -DVELMORA_SANITIZE=ON -DVELMORA_WERROR=ON >/dev/null
	cmake --build $(BUILD_TEST) -j $(JOBS)
	cd $(BUILD_TEST) && ctest --output-on-failure -j $(JOBS)

bench:
	sh tools/need-packages.sh run
	cmake -S . -B $(BUILD_BENCH) -DCMAKE_BUILD_TYPE=Release -DVELMORA_TESTS=OFF -DVELMORA_BENCH=ON >/dev/null
	cmake --build $(BUILD_BENCH) -j $(JOBS)
	sh bench/run-all.sh $(BUILD_BENCH)

# The stripped binary, the man page, the README and licence under
# share/doc/velmora and the bash completion under $(PREFIX) (staged under
# $(DESTDIR) when given); the install manifest in the build folder lists
# what went where.
install: $(BUILD_RUN)/velmora
	DESTDIR=$(DESTDIR) cmake --install $(BUILD_RUN) --prefix $(PREFIX) --strip

uninstall:
	DESTDIR=$(DESTDIR) sh tools/uninstall.sh $(BUILD_RUN)/install_manifest.txt

# A Debian package of the same layout under /usr, in build/: its own build
# folder, so its install under /usr never replaces the manifest `make
# uninstall` reads.
deb:
	sh tools/need-packages.sh deb
	cmake -S . -B $(BUILD_DEB) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_TESTS=OFF -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
	cmake --build $(BUILD_DEB) -j $(JOBS) --target velmora
	sh tools/make-deb.sh $(BUILD_DEB) build

# Every fuzz target at once, each for SECONDS (`make fuzz SECONDS=600`), with
# clang in a build folder of its own; the other builds stay on the default compiler.
fuzz:
	sh tools/need-packages.sh fuzz
	cmake -S . -B $(BUILD_FUZZ) -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_TESTS=OFF -DVELMORA_FUZZ=ON >/dev/null
	cmake --build $(BUILD_FUZZ) -j $(JOBS)
	sh fuzz/run-all.sh $(BUILD_FUZZ) $(SECONDS)

clean:
	rm -rf build

FORCE:
