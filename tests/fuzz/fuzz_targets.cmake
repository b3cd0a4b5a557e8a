# libFuzzer targets. The project compiles with g++, and libFuzzer needs clang's
# instrumentation of the code under test, so each target's sources are compiled here by
# clang++ with custom commands (one object per source, header dependencies tracked
# through depfiles) and linked into one executable. `ctest` runs each target for a few
# seconds over its seed corpus (label "fuzz"); a crash, a sanitizer report or a hang
# fails the test.
#
#   dovrenik_fuzz_target(script_parser_fuzz
#     SOURCES tests/fuzz/script_parser_fuzz.cpp src/script/parser.cpp ...
#     LIBS -lfmt
#     SECONDS 20)
#
# The seed corpus is tests/fuzz/corpus/<name without _fuzz>/, the dictionary
# tests/fuzz/<name without _fuzz>.dict when it exists.

find_program(DOVRENIK_CLANGXX NAMES clang++ clang++-14)

function(dovrenik_fuzz_target name)
  cmake_parse_arguments(ARG "" "SECONDS;MAX_LEN" "SOURCES;LIBS" ${ARGN})
  if(NOT DOVRENIK_CLANGXX)
    # clang++ comes with scripts/install-deps: without it the target is not built, and its
    # test fails saying so rather than pass by being absent.
    message(STATUS "clang++ not found: fuzz target ${name} is not built")
    add_test(NAME ${name} COMMAND sh -c
             "echo 'clang++ is not installed (scripts/install-deps installs it)'; exit 1")
    set_tests_properties(${name} PROPERTIES LABELS "fuzz")
    return()
  endif()
  if(NOT ARG_SECONDS)
    set(ARG_SECONDS 20)
  endif()
  if(NOT ARG_MAX_LEN)
    set(ARG_MAX_LEN 8192)
  endif()
  set(flags -std=gnu++20 -O1 -g -fsanitize=fuzzer,address,undefined
            -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  set(out_dir ${CMAKE_CURRENT_BINARY_DIR}/fuzz/${name}.objects)
  set(objects)
  foreach(source ${ARG_SOURCES})
    string(MAKE_C_IDENTIFIER ${source} object_name)
    set(object ${out_dir}/${object_name}.o)
    add_custom_command(
      OUTPUT ${object}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${out_dir}
      COMMAND ${DOVRENIK_CLANGXX} ${flags} -I${PROJECT_SOURCE_DIR}/src
              -I${PROJECT_BINARY_DIR}/generated/contract -MD -MF ${object}.d
              -c ${PROJECT_SOURCE_DIR}/${source} -o ${object}
      DEPENDS ${PROJECT_SOURCE_DIR}/${source}
      DEPFILE ${object}.d
      COMMENT "Compiling ${source} for ${name}"
      VERBATIM)
    list(APPEND objects ${object})
  endforeach()
  set(executable ${CMAKE_CURRENT_BINARY_DIR}/fuzz/${name})
  add_custom_command(
    OUTPUT ${executable}
    COMMAND ${DOVRENIK_CLANGXX} ${flags} ${objects} ${ARG_LIBS} -o ${executable}
    DEPENDS ${objects}
    COMMENT "Linking fuzz target ${name}"
    VERBATIM)
  add_custom_target(${name} ALL DEPENDS ${executable})
  # Its sources may include the contract's generated headers.
  add_dependencies(${name} contract_generated)

  string(REGEX REPLACE "_fuzz$" "" stem ${name})
  set(seeds ${PROJECT_SOURCE_DIR}/tests/fuzz/corpus/${stem})
  # libFuzzer adds what it finds to the first folder, so that one is the build's own.
  set(found ${CMAKE_CURRENT_BINARY_DIR}/fuzz/${stem}.found)
  file(MAKE_DIRECTORY ${found})
  set(options -max_total_time=${ARG_SECONDS} -timeout=10 -rss_limit_mb=2048
              -max_len=${ARG_MAX_LEN} -print_final_stats=1)
  if(EXISTS ${PROJECT_SOURCE_DIR}/tests/fuzz/${stem}.dict)
    list(APPEND options -dict=${PROJECT_SOURCE_DIR}/tests/fuzz/${stem}.dict)
  endif()
  add_test(NAME ${name} COMMAND ${executable} ${options} ${found} ${seeds})
  set_tests_properties(${name} PROPERTIES LABELS "fuzz" TIMEOUT 300)
endfunction()

dovrenik_fuzz_target(script_parser_fuzz
  SOURCES tests/fuzz/script_parser_fuzz.cpp
          src/script/parser.cpp
          src/script/statement_parser.cpp
          src/script/script_text.cpp
          src/common/text.cpp
          src/common/text_case.cpp
          src/script/number_reader.cpp
          src/script/key_names.cpp
          src/engine/input/input_key.cpp
          src/common/json_writer.cpp
  LIBS -lfmt
  SECONDS 20)

# The strict JSON reader and the record codecs under both record readers.
set(record_reader_sources
    src/storage/json_reader.cpp
    src/storage/json_codecs.cpp
    src/storage/json_fields.cpp
    src/storage/schema_json.cpp
    src/storage/schema.cpp
    src/storage/timestamp.cpp
    src/storage/uuid.cpp
    src/common/json_writer.cpp
    src/common/text.cpp)

dovrenik_fuzz_target(json_reader_fuzz
  SOURCES tests/fuzz/json_reader_fuzz.cpp
          ${record_reader_sources}
  LIBS -lfmt -luuid
  SECONDS 20)

dovrenik_fuzz_target(backup_reader_fuzz
  SOURCES tests/fuzz/backup_reader_fuzz.cpp
          src/storage/backup_format.cpp
          ${record_reader_sources}
  LIBS -lfmt -luuid
  SECONDS 20)

dovrenik_fuzz_target(png_decoder_fuzz
  SOURCES tests/fuzz/png_decoder_fuzz.cpp
          src/engine/image/png_image.cpp
          src/engine/image/png_strips.cpp
          src/engine/image/adler32.cpp
          src/engine/image/bgrx_rows.cpp
  LIBS -lspng -lz -pthread
  MAX_LEN 65536
  SECONDS 20)

dovrenik_fuzz_target(command_arguments_fuzz
  SOURCES tests/fuzz/command_arguments_fuzz.cpp
          src/commands/argument_reader.cpp
          src/common/json_value_reading.cpp
          src/commands/create_schedule_input.cpp
          ${record_reader_sources}
  LIBS -lfmt -luuid
  SECONDS 20)

dovrenik_fuzz_target(mcp_request_fuzz
  SOURCES tests/fuzz/mcp_request_fuzz.cpp
          src/mcp/http_request_reader.cpp
          src/mcp/protocol.cpp
          src/mcp/request_tree_reader.cpp
          src/mcp/memory_budget.cpp
          src/mcp/json_text_scan.cpp
  LIBS -lfmt
  SECONDS 20)

dovrenik_fuzz_target(update_manifest_fuzz
  SOURCES tests/fuzz/update_manifest_fuzz.cpp
          src/platform/update/update_manifest.cpp
          src/platform/update/minisign.cpp
          src/platform/update/semantic_version.cpp
          src/common/json_value_reading.cpp
          src/common/base64.cpp
          src/common/json_writer.cpp
          src/common/text.cpp
          src/storage/atomic_file.cpp
  LIBS -lfmt -lsodium
  SECONDS 20)
