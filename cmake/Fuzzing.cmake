# libFuzzer targets (NORVANE_BUILD_FUZZ): each program's fuzz/ directory adds
# its targets with nrvn_add_fuzzer and hangs them on the target "fuzz". The
# sources a target checks are compiled into it rather than linked from the
# uninstrumented libraries, so that they carry the sanitizers and the coverage
# instrumentation the fuzzer steers by.
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "NORVANE_BUILD_FUZZ needs clang with libFuzzer: configure with -DCMAKE_CXX_COMPILER=clang++")
endif()

# Without -fno-sanitize-recover a UBSan report is only printed and the run
# goes on, so the fuzzer would neither stop nor keep the input.
set(NRVN_FUZZ_FLAGS
  -fsanitize=fuzzer,address,undefined
  -fno-sanitize-recover=undefined
  -fno-omit-frame-pointer)

# nrvn_add_fuzzer(name source... INCLUDE dir)
function(nrvn_add_fuzzer name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "INCLUDE" "")
  add_executable(${name} ${arg_UNPARSED_ARGUMENTS})
  target_include_directories(${name} PRIVATE ${arg_INCLUDE})
  target_compile_options(${name} PRIVATE ${NRVN_FUZZ_FLAGS})
  target_link_options(${name} PRIVATE ${NRVN_FUZZ_FLAGS})
  add_dependencies(fuzz ${name})
endfunction()

# The rest of the tree does not build with clang 14 here: Asio 1.22 enables
# its awaitable under clang only with <experimental/coroutine>, which
# libstdc++ lacks. A fuzz build therefore names this target, not "all".
add_custom_target(fuzz)
