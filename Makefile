# The two commands: `make demo` (a local call on the demo grids) and `make test` (every test).
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: all configure test demo bootstrap clean

all: configure
	cmake --build $(BUILD) -j $(JOBS)

configure:
	@test -f $(BUILD)/build.ninja || cmake -S . -B $(BUILD) -G Ninja

bootstrap:
	@scripts/bootstrap

test: bootstrap
	$(MAKE) all
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD)
