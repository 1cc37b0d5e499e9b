# The two commands of the README: `make run` and `make test`. Each installs
# what is missing, builds, then runs the viewer or every test. `make install`
# and `make package` install Miravel or make its Debian package.
JOBS ?= $(shell nproc)
PICTURE ?=
PREFIX ?= /usr/local
DESTDIR ?=
# What an installation holds (not the benchmarks or the tests).
INSTALLED := miravel miravel-decode miravel-man miravel-icons

.PHONY: all deps configure build build-test build-tsan run install package package-check test test-tsan bench \
	clean fuzz-check

all: build

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DMIRAVEL_TESTS=OFF >/dev/null

build: configure
	@cmake --build build -j $(JOBS)

# The test build: sanitizers on, warnings are errors.
build-test: deps
	@cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMIRAVEL_SANITIZE=ON -DMIRAVEL_WERROR=ON \
	  -DMIRAVEL_BENCH=OFF >/dev/null
	@cmake --build build-test -j $(JOBS)

# The sanitizers' options come with each test (tests/CMakeLists.txt).
test: build-test
	@cd build-test && ctest --output-on-failure -j $(JOBS)

# The threaded layers' tests under ThreadSanitizer, in a build of their own.
TSAN_LAYERS ?= kernel document readers view
build-tsan: deps
	@cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMIRAVEL_TSAN=ON -DMIRAVEL_WERROR=ON \
	  -DMIRAVEL_BENCH=OFF >/dev/null
	@cmake --build build-tsan -j $(JOBS) --target $(addprefix test_,$(TSAN_LAYERS))

test-tsan: build-tsan
	@cd build-tsan && ctest --output-on-failure -j $(JOBS) -L '^($(subst $(eval) ,|,$(TSAN_LAYERS)))$$'

run: configure
	@cmake --build build -j $(JOBS) --target miravel
	@scripts/run-viewer build "$(PICTURE)"

# PREFIX is where the programs will live, DESTDIR a staging folder put in
# front of it (for packagers).
install: configure
	@cmake --build build -j $(JOBS) --target $(INSTALLED)
	@DESTDIR="$(DESTDIR)" cmake --install build --prefix "$(PREFIX)"

# build/miravel_<version>_<architecture>.deb, its dependencies read from the
# programs.
package: configure
	@cmake --build build -j $(JOBS) --target $(INSTALLED)
	@rm -f build/miravel_*.deb
	@cd build && cpack -G DEB
	@ls build/miravel_*.deb

# The package, its control fields and its files; fails when one of the
# installed files is missing from it.
package-check: package
	@deb=$$(ls build/miravel_*.deb); dpkg-deb --info "$$deb" && contents=$$(dpkg-deb --contents "$$deb") && \
	  echo "$$contents" && \
	  for f in usr/bin/miravel usr/bin/miravel-decode usr/share/applications/org.tarnwick.Miravel.desktop \
	           usr/share/metainfo/org.tarnwick.Miravel.metainfo.xml usr/share/man/man1/miravel.1.gz \
	           usr/share/man/man1/miravel-decode.1.gz usr/share/icons/hicolor/256x256/apps/miravel.png \
	           usr/share/icons/hicolor/16x16/apps/miravel.png; do \
	    echo "$$contents" | grep -q " \./$$f$$" || { echo "package-check: $$f is not in $$deb" >&2; exit 1; }; \
	  done; echo "package-check: $$deb holds every installed file"

bench: build
	@build/bench/miravel-bench

clean:
	rm -rf build build-test build-tsan

# Each reader's fuzz target for about a minute (clang, build-fuzz/), so the
# targets keep building and nothing shallow slips in. The fuzzer's own output
# goes to build-fuzz-logs/; a finding prints the end of it.
FUZZ_SECONDS ?= 60
fuzz-check: deps
	@mkdir -p build-fuzz-logs
	@for reader in $$(scripts/formats fuzz); do \
	  log=build-fuzz-logs/$$reader.log; \
	  if fuzz/run $$reader $(FUZZ_SECONDS) >$$log 2>&1; then \
	    echo "fuzz-check: $$reader: nothing found ($$(grep -o 'Done [0-9]* runs' $$log | tail -n 1))"; \
	  else \
	    tail -n 60 $$log; echo "fuzz-check: $$reader: FINDING (see $$log and fuzz/findings-$$reader/)"; exit 1; \
	  fi; \
	done
