# The two commands of the README: `make run` and `make test`. Each installs
# what is missing, builds, then runs the viewer or every test.
JOBS ?= $(shell nproc)
PICTURE ?=

.PHONY: all deps build build-test build-tsan run test test-tsan bench clean fuzz-check

all: build

deps:
	@scripts/install-deps

build: deps
	@cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DMIRAVEL_TESTS=OFF >/dev/null
	@cmake --build build -j $(JOBS)

# The test build: sanitizers on, warnings are errors.
build-test: deps
	@cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMIRAVEL_SANITIZE=ON -DMIRAVEL_WERROR=ON \
	  -DMIRAVEL_BENCH=OFF >/dev/null
	@cmake --build build-test -j $(JOBS)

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

run: build
	@scripts/run-viewer build "$(PICTURE)"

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
	@for target in fuzz/fuzz_*.cpp; do \
	  reader=$$(basename $$target .cpp); reader=$${reader#fuzz_}; \
	  log=build-fuzz-logs/$$reader.log; \
	  if fuzz/run $$reader $(FUZZ_SECONDS) >$$log 2>&1; then \
	    echo "fuzz-check: $$reader: nothing found ($$(grep -o 'Done [0-9]* runs' $$log | tail -n 1))"; \
	  else \
	    tail -n 60 $$log; echo "fuzz-check: $$reader: FINDING (see $$log and fuzz/findings-$$reader/)"; exit 1; \
	  fi; \
	done
