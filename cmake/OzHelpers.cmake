# Precompiled headers (OZ_PCH, on by default). The standard, Qt and test
# headers that nearly every file includes are compiled once per kind and reused
# by every target of that kind (REUSE_FROM): a header compiled for one set of
# flags serves only targets with the same flags, so the owners below match the
# targets that reuse them (libraries are position-independent code, test
# programs position-independent executables; each owner defines no Qt module
# macro that its users lack). A target whose flags still differ falls back to
# reading the headers (GCC warns with -Winvalid-pch). GCC does not check every
# option, though: a header built without a target's own code-generation options
# can carry its options into the target's files. A target that adds such
# options (target_compile_options) must therefore turn the shared header off:
#   set_target_properties(<target> PROPERTIES DISABLE_PRECOMPILE_HEADERS ON)
# CMake's own unity builds are not used (many files of one library define
# helpers of the same name in their anonymous namespaces): oz_unity below
# groups only files that cannot reach each other's names.
option(OZ_PCH "Precompile the standard, Qt and test headers" ON)
if(OZ_PCH AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-fpch-preprocess>)   # lets ccache cache such files
endif()
set(OZ_PCH_STD <algorithm> <array> <atomic> <chrono> <cmath> <cstdint> <cstdio> <cstdlib> <cstring>
    <functional> <map> <memory> <mutex> <optional> <set> <string> <string_view> <unordered_map> <utility> <vector>)
set(OZ_PCH_CORE ${OZ_PCH_STD} <QByteArray> <QList> <QString> <QStringList> <QVariant>)
set(OZ_PCH_WIDGETS ${OZ_PCH_CORE} <QColor> <QImage> <QObject> <QPainter> <QWidget>)
set(OZ_PCH_TESTS ${OZ_PCH_WIDGETS} <gtest/gtest.h> <gmock/gmock.h>)

# The owners, made once (they build an empty file).
function(oz_pch_owners)
  if(NOT OZ_PCH OR TARGET oz_pch_std)
    return()
  endif()
  set(src ${CMAKE_BINARY_DIR}/oz_pch/empty.cpp)
  if(NOT EXISTS ${src})
    file(WRITE ${src} "// The precompiled headers' own translation unit.\n")
  endif()
  foreach(kind std core widgets)
    add_library(oz_pch_${kind} STATIC ${src})
    set_target_properties(oz_pch_${kind} PROPERTIES AUTOMOC OFF CXX_COMPILER_LAUNCHER "${OZ_PCH_LAUNCHER}")
  endforeach()
  target_link_libraries(oz_pch_core PRIVATE Qt6::Core)
  target_link_libraries(oz_pch_widgets PRIVATE Qt6::Widgets Qt6::Gui Qt6::Core)
  target_precompile_headers(oz_pch_std PRIVATE ${OZ_PCH_STD})
  target_precompile_headers(oz_pch_core PRIVATE ${OZ_PCH_CORE})
  target_precompile_headers(oz_pch_widgets PRIVATE ${OZ_PCH_WIDGETS})
  if(OZ_TESTS)
    # Not linked with Qt's test module, whose definition of the build folder
    # differs in every folder (the test programs add it; the headers below do
    # not read it).
    set(main ${CMAKE_BINARY_DIR}/oz_pch/main.cpp)
    if(NOT EXISTS ${main})
      file(WRITE ${main} "int main() { return 0; }\n")
    endif()
    add_executable(oz_pch_tests ${main})
    set_target_properties(oz_pch_tests PROPERTIES AUTOMOC OFF CXX_COMPILER_LAUNCHER "${OZ_PCH_LAUNCHER}")
    target_link_libraries(oz_pch_tests PRIVATE Qt6::Widgets Qt6::Gui Qt6::Core GTest::gtest GTest::gmock)
    if(OZ_TEST_OPT)
      target_compile_options(oz_pch_tests PRIVATE ${OZ_TEST_OPT})
    endif()
    target_precompile_headers(oz_pch_tests PRIVATE ${OZ_PCH_TESTS})
  endif()
endfunction()

# oz_qt_level(OUT items...): widgets, core or std, by the Qt modules that the
# link items bring, directly or through the interface of our own targets.
function(oz_qt_level out)
  set(level std)
  set(seen "")
  set(queue ${ARGN})
  while(queue)
    list(POP_FRONT queue item)
    if(item IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${item})
    if(item MATCHES "^Qt6::(Widgets|OpenGLWidgets|PrintSupport)$")
      set(level widgets)
      break()
    elseif(item MATCHES "^Qt6::")
      set(level core)
    elseif(TARGET ${item} AND NOT item MATCHES "::")
      get_target_property(next ${item} INTERFACE_LINK_LIBRARIES)
      if(next)
        list(APPEND queue ${next})
      endif()
    endif()
  endwhile()
  set(${out} ${level} PARENT_SCOPE)
endfunction()

# Optimisation of the test programs' own files (OZ_TEST_OPT). A test file's
# code is assertions and fixtures, run once; what the tests exercise is the
# libraries' code, which keeps the configuration's optimisation (the Release
# libraries are the ones users run). Test files are most of what the build
# compiles, and their code generation most of their cost: -O0 (under the
# sanitizers about a quarter of -O1's compile time, and the sanitizers check the
# test code no less; in Release under half of -O3's). Empty: the
# configuration's own flags. Every test program and the test programs'
# precompiled header use it alike (the header records the optimisation level).
if(OZ_SANITIZE OR CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$")
  set(oz_test_opt_default -O0)
else()
  set(oz_test_opt_default "")
endif()
set(OZ_TEST_OPT "${oz_test_opt_default}" CACHE STRING "Optimisation flags of the test programs' own files")

# oz_test_program(TARGET): a test program's own files take the test
# optimisation and the test programs' precompiled header.
function(oz_test_program target)
  if(OZ_TEST_OPT)
    target_compile_options(${target} PRIVATE ${OZ_TEST_OPT})
  endif()
  oz_use_pch(${target} tests)
endfunction()

# oz_use_pch(TARGET LEVEL): the target reuses the owner of its kind.
function(oz_use_pch target level)
  if(NOT OZ_PCH)
    return()
  endif()
  oz_pch_owners()
  target_precompile_headers(${target} REUSE_FROM oz_pch_${level})
endfunction()

# oz_library(NAME [SHARED [EXPORT_ALL]] [HIDDEN] [DIR dir] [DEPS ...] [TEST_DEPS ...] [FUZZ_DEPS ...])
#   One library per subsystem folder. Its sources are the *.cpp (and *.c) files of
#   the folder itself (DIR, the current folder by default); its tests are
#   tests/*.cpp, built into NAME_tests and run by CTest; each fuzz/*.cpp is a fuzz
#   target fuzz_<file name> linked with the library (and FUZZ_DEPS, e.g. a simulated
#   device to read from), seeded from fuzz/seeds/<file name>/.
#   A folder with no source yet gives an interface library, so others can depend on it.
#
#   A SHARED library exports only what its headers mark for export (the C
#   interfaces, visibility "default"): its code is compiled with hidden
#   visibility, inline functions and templates included. What it links
#   statically stays its own, so two libraries built on the same code each keep
#   their own copy of it, with its own vtables and statics, instead of being
#   bound by the dynamic linker to the copy of whichever was loaded first. Its
#   tests and fuzz targets, which also reach the classes inside, link NAME_static:
#   the same objects as a static library (the shared library itself is built
#   beside them, for tests that load it).
#   EXPORT_ALL (or OZ_EXPORT_ALL set in the folder): a shared library that
#   exports everything, for the platform's class library, whose C++ classes are
#   its interface.
#   HIDDEN: a static library whose code goes into shared libraries, compiled
#   with hidden visibility so that each of them keeps it private.
function(oz_library name)
  cmake_parse_arguments(A "SHARED;EXPORT_ALL;HIDDEN" "DIR;TEST_SHARDS" "DEPS;TEST_DEPS;FUZZ_DEPS" ${ARGN})
  if(NOT A_DIR)
    set(A_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  if(OZ_EXPORT_ALL)
    set(A_EXPORT_ALL ON)
  endif()
  file(GLOB srcs CONFIGURE_DEPENDS ${A_DIR}/*.cpp ${A_DIR}/*.c)
  file(GLOB hdrs CONFIGURE_DEPENDS ${A_DIR}/*.h)
  set(linked ${name})   # what the tests and fuzz targets link
  if(srcs AND A_SHARED AND NOT A_EXPORT_ALL)
    # The objects once, then the shared library and its static twin from them.
    add_library(${name}_objects OBJECT ${srcs} ${hdrs})
    oz_hidden(${name}_objects)
    target_include_directories(${name}_objects PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name}_objects PUBLIC ${A_DEPS})
    oz_unity(${name}_objects KIND library FILES ${srcs})
    add_library(${name} SHARED $<TARGET_OBJECTS:${name}_objects>)
    add_library(${name}_static STATIC $<TARGET_OBJECTS:${name}_objects>)
    foreach(t ${name} ${name}_static)
      set_target_properties(${t} PROPERTIES LINKER_LANGUAGE CXX AUTOMOC OFF)
      target_include_directories(${t} PUBLIC ${CMAKE_SOURCE_DIR})
      target_link_libraries(${t} PUBLIC ${A_DEPS})
    endforeach()
    set(linked ${name}_static)
  elseif(srcs)
    if(A_SHARED)
      add_library(${name} SHARED ${srcs} ${hdrs})
    else()
      add_library(${name} STATIC ${srcs} ${hdrs})
    endif()
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${A_DEPS})
    oz_unity(${name} KIND library FILES ${srcs})
    if(A_HIDDEN)
      oz_hidden(${name})
    else()
      oz_qt_level(level ${A_DEPS})
      oz_use_pch(${name} ${level})
    endif()
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${A_DEPS})
  endif()
  if(NOT A_TEST_SHARDS)
    set(A_TEST_SHARDS 1)
  endif()
  oz_tests(${name} DIR ${A_DIR} SHARDS ${A_TEST_SHARDS} DEPS ${linked} ${A_TEST_DEPS})
  if(NOT linked STREQUAL name AND TARGET ${name}_tests)
    add_dependencies(${name}_tests ${name})   # tests may load the shared library itself
  endif()
  file(GLOB fsrcs CONFIGURE_DEPENDS ${A_DIR}/fuzz/*.cpp)
  foreach(f ${fsrcs})
    get_filename_component(fname ${f} NAME_WE)
    oz_fuzzer(fuzz_${fname} SOURCE ${f} DEPS ${linked} ${A_FUZZ_DEPS} SEEDS ${A_DIR}/fuzz/seeds/${fname})
  endforeach()
endfunction()

# oz_unity(TARGET KIND test|library FILES files...): a target's files are
# compiled a few at a time as one translation unit, which spares each file the
# precompiled header's load and the headers and templates that every file would
# otherwise read and generate again. Test programs (OZ_TEST_UNITY, on by
# default, OZ_TEST_UNITY_SIZE files a unit) and libraries (OZ_UNITY, on by
# default, OZ_UNITY_SIZE files a unit).
#
# Files share one unit only when nothing they define at file scope has the same
# name (helpers in the anonymous namespace are written at the start of a line:
# types, functions, constants, aliases; definitions of members, `C::F`, define
# nothing new), so that no call can reach another file's helper of the same
# name. In a library the rule is stricter, since the library is what users run:
# no name that a file defines at file scope may occur anywhere in the text of
# another file of its unit, so no file can even see another's helper by a name
# it uses, and every header of the unit's files is read first, before any of
# their code, as when each file is compiled alone. A file that defines or
# undefines a macro stays on its own (it would change how the files after it
# read), and so does a library file with conditional compilation, pragmas, an
# included file that is not a header, or a Qt object class of its own (its
# generated code is included by the file). A file opening namespaces with
# `using namespace` shares a unit only with files that open the same ones, and
# then the headers are read first as in a library.
# A file can be kept apart by hand with the source property
# SKIP_UNITY_BUILD_INCLUSION, set before the library's call.
option(OZ_TEST_UNITY "Compile the files of each test program a few at a time" ON)
set(OZ_TEST_UNITY_SIZE 8 CACHE STRING "Test files per translation unit")
option(OZ_UNITY "Compile the files of each library a few at a time" ON)
set(OZ_UNITY_SIZE 8 CACHE STRING "Library files per translation unit")
function(oz_unity target)
  cmake_parse_arguments(A "" "KIND" "FILES" ${ARGN})
  if(A_KIND STREQUAL "library")
    set(strict ON)
    set(size ${OZ_UNITY_SIZE})
    if(NOT OZ_UNITY)
      return()
    endif()
  else()
    set(strict OFF)
    set(size ${OZ_TEST_UNITY_SIZE})
    if(NOT OZ_TEST_UNITY)
      return()
    endif()
  endif()
  set(groups "")
  set(index 0)
  foreach(f ${A_FILES})
    if(NOT f MATCHES "\\.cpp$")
      continue()
    endif()
    get_source_file_property(apart ${f} SKIP_UNITY_BUILD_INCLUSION)
    if(apart)
      continue()
    endif()
    file(STRINGS ${f} lines REGEX "^[A-Za-z_#]")
    set(names "")     # defined at file scope
    set(uses "")      # using-declarations, as name=qualified name
    set(opened "")    # using-directives
    set(incs "")      # included headers, as the unit would name them
    get_filename_component(fdir "${f}" DIRECTORY)
    get_filename_component(fdir "${fdir}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    set(alone OFF)
    foreach(line IN LISTS lines)
      # A template's head on the line of what it declares: look at the rest.
      if(line MATCHES "^template *<[^>]*> +([A-Za-z_].*)$")
        set(line "${CMAKE_MATCH_1}")
      endif()
      if(line MATCHES "^#[ ]*(define|undef)")
        set(alone ON)
      elseif(line MATCHES "^#[ ]*include +\"([^\"]+)\"")
        set(inc "${CMAKE_MATCH_1}")
        if(strict AND NOT inc MATCHES "\\.h$")
          set(alone ON)
        endif()
        if(EXISTS "${fdir}/${inc}")
          file(RELATIVE_PATH inc "${CMAKE_SOURCE_DIR}" "${fdir}/${inc}")
        endif()
        list(APPEND incs "\"${inc}\"")
      elseif(line MATCHES "^#[ ]*include +(<[^>]+>)")
        list(APPEND incs "${CMAKE_MATCH_1}")
      elseif(strict AND line MATCHES "^#[ ]*(if|pragma|line)")
        set(alone ON)
      elseif(line MATCHES "^using namespace +([A-Za-z0-9_:]+) *;")
        list(APPEND opened ${CMAKE_MATCH_1})
      elseif(line MATCHES "^using namespace ")
        set(alone ON)
      elseif(line MATCHES "^using +([A-Za-z0-9_:]*::)?([A-Za-z_][A-Za-z0-9_]*) *;")
        list(APPEND uses "${CMAKE_MATCH_2}=${CMAKE_MATCH_1}${CMAKE_MATCH_2}")
      elseif(line MATCHES "^(TEST|TEST_F|TEST_P|TYPED_TEST|INSTANTIATE_TEST_SUITE_P|namespace|template|static_assert|public|protected|private|#)")
      elseif(line MATCHES "^[A-Z][A-Z0-9_]*\\(")
        # Framework macros (run-time classes, message maps) name what they
        # define after their arguments, which are counted where defined.
      elseif(line MATCHES "^(struct|class|union|enum class|enum struct|enum) +([A-Za-z_][A-Za-z0-9_]*)")
        list(APPEND names ${CMAKE_MATCH_2})
      elseif(line MATCHES "^using +([A-Za-z_][A-Za-z0-9_]*) *=")
        list(APPEND names ${CMAKE_MATCH_1})
      else()
        string(REGEX MATCH "^[^(={;]*" head "${line}")
        string(REGEX REPLACE "\\[[^]]*\\]" "" head "${head}")
        if(head MATCHES "::[ ]*~?[A-Za-z_][A-Za-z0-9_]*[ ]*$" OR head MATCHES "::[ ]*operator")
          # A member or a qualified name defined: nothing new at file scope.
        elseif(head MATCHES "([A-Za-z_][A-Za-z0-9_]*)[ ]*$")
          list(APPEND names ${CMAKE_MATCH_1})
        endif()
      endif()
    endforeach()
    set(text "")
    if(strict AND NOT alone)
      file(READ ${f} text)
      if(text MATCHES "Q_OBJECT|Q_GADGET|OZ_BEGIN_")
        set(alone ON)
      endif()
    endif()
    if(alone)
      set_source_files_properties(${f} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      continue()
    endif()
    list(REMOVE_DUPLICATES names)
    list(SORT opened)
    list(REMOVE_DUPLICATES opened)
    string(REPLACE ";" "," opened "${opened}")
    set(used "")
    foreach(u IN LISTS uses)
      string(REGEX REPLACE "=.*" "" n "${u}")
      list(APPEND used ${n})
    endforeach()
    # The first unit with room where no name this file defines or brings in
    # stands for something else.
    set(chosen "")
    foreach(g IN LISTS groups)
      list(LENGTH ${g}_files count)
      if(count GREATER_EQUAL size OR NOT "${${g}_opened}" STREQUAL "${opened}")
        continue()
      endif()
      set(clash OFF)
      foreach(n IN LISTS names)
        if(n IN_LIST ${g}_names OR n IN_LIST ${g}_used)
          set(clash ON)
          break()
        endif()
      endforeach()
      if(NOT clash)
        foreach(u IN LISTS uses)
          string(REGEX REPLACE "=.*" "" n "${u}")
          if(n IN_LIST ${g}_names OR (n IN_LIST ${g}_used AND NOT u IN_LIST ${g}_uses))
            set(clash ON)
            break()
          endif()
        endforeach()
      endif()
      if(NOT clash AND strict)
        # No name of this file in the unit's text, none of the unit's in this
        # file (as a part of a longer word too: that only keeps files apart).
        foreach(n IN LISTS names)
          string(FIND "${${g}_text}" "${n}" hit)
          if(hit GREATER -1)
            set(clash ON)
            break()
          endif()
        endforeach()
        if(NOT clash)
          foreach(n IN LISTS ${g}_names)
            string(FIND "${text}" "${n}" hit)
            if(hit GREATER -1)
              set(clash ON)
              break()
            endif()
          endforeach()
        endif()
      endif()
      if(NOT clash)
        set(chosen ${g})
        break()
      endif()
    endforeach()
    if(NOT chosen)
      set(chosen ${target}_u${index})
      math(EXPR index "${index} + 1")
      list(APPEND groups ${chosen})
      set(${chosen}_files "")
      set(${chosen}_names "")
      set(${chosen}_uses "")
      set(${chosen}_used "")
      set(${chosen}_opened "${opened}")
      set(${chosen}_includes "")
      set(${chosen}_text "")
    endif()
    list(APPEND ${chosen}_files ${f})
    list(APPEND ${chosen}_names ${names})
    list(APPEND ${chosen}_uses ${uses})
    list(APPEND ${chosen}_used ${used})
    list(APPEND ${chosen}_includes ${incs})
    if(strict)
      string(APPEND ${chosen}_text "${text}")
    endif()
  endforeach()
  # Each unit is a generated file that includes its files by their path under
  # the source root (found through the source root's include folder), so that
  # two checkouts of the same sources give the compiler cache the same unit and
  # hit each other's entries. The file is rewritten only when its list changes.
  foreach(g IN LISTS groups)
    list(LENGTH ${g}_files count)
    if(count LESS 2)
      continue()
    endif()
    set(content "// Generated: the files of one translation unit.\n")
    if(strict OR ${g}_opened)
      # Every header first, before any file's own code (and before any file
      # opens a namespace), as when each file is compiled alone.
      list(REMOVE_DUPLICATES ${g}_includes)
      foreach(inc IN LISTS ${g}_includes)
        string(APPEND content "#include ${inc}\n")
      endforeach()
    endif()
    foreach(f IN LISTS ${g}_files)
      get_filename_component(abs "${f}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
      file(RELATIVE_PATH rel "${CMAKE_SOURCE_DIR}" "${abs}")
      string(APPEND content "#include \"${rel}\"\n")
      set_source_files_properties(${f} PROPERTIES HEADER_FILE_ONLY ON)
    endforeach()
    set(unit "${CMAKE_CURRENT_BINARY_DIR}/oz_unity/${g}.cpp")
    file(CONFIGURE OUTPUT "${unit}" CONTENT "${content}" @ONLY)
    target_sources(${target} PRIVATE "${unit}")
  endforeach()
  target_include_directories(${target} PRIVATE "${CMAKE_SOURCE_DIR}")
  # Classes of one file that derive from its anonymous-namespace types are
  # defined in an included file here, which GCC would warn about.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

# oz_hidden(TARGET): hidden visibility for the target's code. The shared
# precompiled headers were built with the default visibility, which clang
# refuses and GCC might carry into the target: the target reads the headers.
function(oz_hidden target)
  set_target_properties(${target} PROPERTIES C_VISIBILITY_PRESET hidden CXX_VISIBILITY_PRESET hidden
                        VISIBILITY_INLINES_HIDDEN ON)
endfunction()

# oz_tests(NAME [DIR dir] [SHARDS n] DEPS ...): tests/*.cpp of the folder as one
#   GoogleTest program. With SHARDS n, CTest runs it as n tests NAME_1 ... NAME_n,
#   each running every n-th test of the program (GoogleTest's sharding), so
#   that a long program runs on several cores and no part of it nears the
#   time-out.
function(oz_tests name)
  cmake_parse_arguments(A "" "DIR;SHARDS" "DEPS" ${ARGN})
  if(NOT OZ_TESTS)
    return()
  endif()
  if(NOT A_DIR)
    set(A_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  file(GLOB tsrcs CONFIGURE_DEPENDS ${A_DIR}/tests/*.cpp)
  if(NOT tsrcs)
    return()
  endif()
  add_executable(${name}_tests ${tsrcs})
  target_link_libraries(${name}_tests PRIVATE ${A_DEPS} GTest::gtest GTest::gmock oz_test_main)
  oz_test_program(${name}_tests)
  oz_unity(${name}_tests KIND test FILES ${tsrcs})
  set(env "QT_QPA_PLATFORM=offscreen;OZ_TEST_DATA=${A_DIR}/tests/data;OZ_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
  if(NOT A_SHARDS OR A_SHARDS LESS 2)
    add_test(NAME ${name} COMMAND ${name}_tests)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" TIMEOUT 600)
    return()
  endif()
  math(EXPR last "${A_SHARDS} - 1")
  foreach(index RANGE ${last})
    math(EXPR number "${index} + 1")
    add_test(NAME ${name}_${number} COMMAND ${name}_tests)
    set_tests_properties(${name}_${number} PROPERTIES
      ENVIRONMENT "${env};GTEST_TOTAL_SHARDS=${A_SHARDS};GTEST_SHARD_INDEX=${index}" TIMEOUT 600)
  endforeach()
endfunction()

# oz_gl_tests(NAME [DIR dir] DEPS ...): the OpenGL tests of a library, gltests/*.cpp,
#   built into NAME_gl_tests and run by CTest as NAME_gl (label "gl") on a virtual
#   screen (xvfb-run) with Mesa's software renderer. Without xvfb-run they run on the
#   offscreen platform, where no context can be made and each test says it skips.
function(oz_gl_tests name)
  cmake_parse_arguments(A "" "DIR" "DEPS" ${ARGN})
  if(NOT OZ_TESTS)
    return()
  endif()
  if(NOT A_DIR)
    set(A_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  file(GLOB tsrcs CONFIGURE_DEPENDS ${A_DIR}/gltests/*.cpp)
  if(NOT tsrcs)
    return()
  endif()
  add_executable(${name}_gl_tests ${tsrcs})
  target_link_libraries(${name}_gl_tests PRIVATE ${A_DEPS} GTest::gtest GTest::gmock oz_test_main)
  oz_test_program(${name}_gl_tests)
  oz_unity(${name}_gl_tests KIND test FILES ${tsrcs})
  find_program(OZ_XVFB_RUN xvfb-run)
  # The X connection's library hands strndup strings that are not ended in
  # their buffer, and the software renderer's driver leaves small blocks behind
  # after it is unloaded (no module left to name): strict string checks and the
  # leak check stay off here (only the sanitizer build reads them); the
  # headless tests of the same code keep both.
  set(env "OZ_TEST_DATA=${A_DIR}/gltests/data;OZ_SOURCE_DIR=${CMAKE_SOURCE_DIR};LIBGL_ALWAYS_SOFTWARE=1;GALLIUM_DRIVER=llvmpipe"
    "ASAN_OPTIONS=detect_leaks=0:abort_on_error=0:detect_stack_use_after_return=1"
    "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/scripts/lsan.supp:print_suppressions=0")
  if(OZ_XVFB_RUN)
    add_test(NAME ${name}_gl COMMAND ${OZ_XVFB_RUN} -a -s "-screen 0 1600x1200x24" $<TARGET_FILE:${name}_gl_tests>)
    list(APPEND env "QT_QPA_PLATFORM=xcb")
  else()
    add_test(NAME ${name}_gl COMMAND ${name}_gl_tests)
    list(APPEND env "QT_QPA_PLATFORM=offscreen")
  endif()
  set_tests_properties(${name}_gl PROPERTIES ENVIRONMENT "${env}" LABELS gl TIMEOUT 600)
endfunction()

# oz_program(NAME SOURCES ... DEPS ...)
function(oz_program name)
  cmake_parse_arguments(A "CONSOLE" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_DEPS})
endfunction()

# oz_fuzzer(NAME SOURCE file DEPS ... [SEEDS dir])  (oz_library calls it for fuzz/*.cpp)
#   With OZ_FUZZ (clang) a libFuzzer target. Otherwise the entry point is
#   compiled under its own name into the one replay program, oz_fuzz_replay
#   (see oz_fuzz_replay_program), which feeds the seed files and a few
#   generated inputs through it; CTest runs it as NAME, so every reader's fuzz
#   entry stays built and sane. One program for all entries: each would
#   otherwise link the whole stack under the sanitizers again (well over a
#   hundred megabytes a target).
function(oz_fuzzer name)
  cmake_parse_arguments(A "" "SOURCE;SEEDS" "DEPS" ${ARGN})
  if(OZ_FUZZ)
    add_executable(${name} ${A_SOURCE})
    target_link_libraries(${name} PRIVATE ${A_DEPS})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    return()
  endif()
  add_library(${name}_entry OBJECT ${A_SOURCE})
  target_link_libraries(${name}_entry PRIVATE ${A_DEPS})
  target_compile_definitions(${name}_entry PRIVATE LLVMFuzzerTestOneInput=oz_fuzz_entry_${name})
  set_property(GLOBAL APPEND PROPERTY OZ_FUZZ_ENTRIES ${name})
  set_property(GLOBAL APPEND PROPERTY OZ_FUZZ_ENTRY_DEPS ${A_DEPS})
  if(OZ_TESTS)
    add_test(NAME ${name} COMMAND oz_fuzz_replay ${name} ${A_SEEDS})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 300)
    # scripts/fuzz starts libFuzzer from the same seed folder.
    set(expected "")
    if(A_SEEDS AND IS_DIRECTORY ${A_SEEDS})
      string(REGEX REPLACE "([.+*?()^$|])" "\\\\\\1" expected "${A_SEEDS}")
    endif()
    add_test(NAME ${name}_seeds COMMAND ${CMAKE_SOURCE_DIR}/scripts/fuzz --seeds ${name})
    set_tests_properties(${name}_seeds PROPERTIES PASS_REGULAR_EXPRESSION "^${expected}\n?$" TIMEOUT 60)
  endif()
endfunction()

# oz_fuzz_replay_program(): called once, after every folder is added. The
# replay program of every fuzz entry that oz_fuzzer collected (not with
# OZ_FUZZ): "oz_fuzz_replay <target> [seed files or folders...]".
function(oz_fuzz_replay_program)
  get_property(names GLOBAL PROPERTY OZ_FUZZ_ENTRIES)
  if(OZ_FUZZ OR NOT names)
    return()
  endif()
  get_property(deps GLOBAL PROPERTY OZ_FUZZ_ENTRY_DEPS)
  list(REMOVE_DUPLICATES deps)
  set(decls "")
  set(rows "")
  foreach(n IN LISTS names)
    string(APPEND decls "extern \"C\" int oz_fuzz_entry_${n}(const uint8_t* data, size_t size);\n")
    string(APPEND rows "    {\"${n}\", &oz_fuzz_entry_${n}},\n")
  endforeach()
  list(LENGTH names count)
  set(table ${CMAKE_BINARY_DIR}/oz_fuzz_replay/entries.cpp)
  file(CONFIGURE OUTPUT ${table} CONTENT "// Made by CMake: the fuzz entries of the replay program.
#include <cstddef>
#include <cstdint>
#include \"platform/testing/FuzzEntries.h\"
${decls}
const OzFuzzEntry kOzFuzzEntries[] = {
${rows}};
const size_t kOzFuzzEntryCount = ${count};
" @ONLY)
  add_executable(oz_fuzz_replay ${table})
  target_include_directories(oz_fuzz_replay PRIVATE ${CMAKE_SOURCE_DIR})
  foreach(n IN LISTS names)
    target_link_libraries(oz_fuzz_replay PRIVATE ${n}_entry)
  endforeach()
  target_link_libraries(oz_fuzz_replay PRIVATE oz_fuzz_driver ${deps})
endfunction()

# oz_automoc_where_needed(): called once, after every folder is added. Qt's
# meta-object compiler runs only for targets whose files declare a Qt object
# (Q_OBJECT, Q_GADGET, Q_NAMESPACE in a source or the header of the same name,
# the files it would look at); every other target skips its scan step and the
# compile of its (empty) generated file, which every build of a fresh folder
# paid for each of the programs.
function(oz_automoc_where_needed)
  set(dirs ${CMAKE_SOURCE_DIR})
  while(dirs)
    list(POP_FRONT dirs dir)
    get_property(subs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${subs})
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(t IN LISTS targets)
      get_target_property(type ${t} TYPE)
      if(type STREQUAL "INTERFACE_LIBRARY" OR type STREQUAL "UTILITY")
        continue()
      endif()
      get_target_property(automoc ${t} AUTOMOC)
      if(NOT automoc)
        continue()
      endif()
      get_target_property(srcs ${t} SOURCES)
      get_target_property(tdir ${t} SOURCE_DIR)
      set(needed OFF)
      foreach(s IN LISTS srcs)
        if(s MATCHES "\\$<")
          continue()
        endif()
        get_filename_component(abs "${s}" ABSOLUTE BASE_DIR "${tdir}")
        get_filename_component(stem "${abs}" NAME_WLE)
        get_filename_component(sdir "${abs}" DIRECTORY)
        foreach(f "${abs}" "${sdir}/${stem}.h")
          if(EXISTS "${f}" AND NOT IS_DIRECTORY "${f}")
            file(STRINGS "${f}" hits REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE")
            if(hits)
              set(needed ON)
              break()
            endif()
          endif()
        endforeach()
        if(needed)
          break()
        endif()
      endforeach()
      if(NOT needed)
        set_target_properties(${t} PROPERTIES AUTOMOC OFF)
      endif()
    endforeach()
  endwhile()
endfunction()
