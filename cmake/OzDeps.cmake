# Every dependency comes from Debian packages installed by scripts/setup.
find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  # Files compiled with a precompiled header are cached only when ccache may
  # leave the header's macros and time stamps out of its key (with GCC's
  # -fpch-preprocess, see OzHelpers.cmake). Paths under the source root are
  # made relative and the build folder is kept out of the key, so a checkout in
  # another folder of the same machine reuses what this one compiled.
  # The inode cache keeps each header's hash by file: without it every file
  # compiled with a precompiled header hashes the header's 75-185 MB again,
  # which is most of a cache hit's time.
  set(OZ_CCACHE_ENV CCACHE_BASEDIR=${CMAKE_SOURCE_DIR} CCACHE_NOHASHDIR=1 CCACHE_INODECACHE=true
      CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime)
  set(CMAKE_C_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env ${OZ_CCACHE_ENV} ${CCACHE_PROGRAM})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env ${OZ_CCACHE_ENV} ${CCACHE_PROGRAM})
  set(OZ_PCH_LAUNCHER ${CMAKE_COMMAND} -E env ${OZ_CCACHE_ENV} /bin/sh ${CMAKE_SOURCE_DIR}/cmake/pch-fresh.sh
      ${CCACHE_PROGRAM})
else()
  set(OZ_PCH_LAUNCHER /bin/sh ${CMAKE_SOURCE_DIR}/cmake/pch-fresh.sh)
endif()

# The fastest linker installed: mold, else lld, else the toolchain's own.
option(OZ_FAST_LINKER "Link with mold or lld when installed" ON)
if(OZ_FAST_LINKER AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  find_program(OZ_MOLD mold)
  find_program(OZ_LLD ld.lld)
  if(OZ_MOLD)
    add_link_options(-fuse-ld=mold)
  elseif(OZ_LLD)
    add_link_options(-fuse-ld=lld)
  endif()
endif()

find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets Network PrintSupport OpenGL OpenGLWidgets Test)
# The test library hands every test file its own source and build folder as
# definitions. No test reads them, and they would make the compiler cache's key
# differ between two checkouts of the same sources.
get_target_property(OZ_QT_TEST_DEFS Qt6::Test INTERFACE_COMPILE_DEFINITIONS)
list(FILTER OZ_QT_TEST_DEFS EXCLUDE REGEX "^QT_TESTCASE_")
set_property(TARGET Qt6::Test PROPERTY INTERFACE_COMPILE_DEFINITIONS ${OZ_QT_TEST_DEFS})
set(CMAKE_AUTOMOC ON)
# Qt's keyword macros (signals, slots, emit) stay off: the precompiled Qt
# headers reach every file, where such words are ordinary names. Qt classes
# use Q_SIGNALS, Q_SLOTS and Q_EMIT.
add_compile_definitions(QT_NO_KEYWORDS)
find_package(ZLIB REQUIRED)
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
find_package(TIFF REQUIRED)
find_package(Threads REQUIRED)
# FTP of the networked imaging unit (platform/net)
find_package(CURL REQUIRED)

# OpenCV's split -dev packages ship no CMake configuration: find them by header and library.
find_path(OPENCV_INCLUDE_DIR opencv2/core.hpp PATH_SUFFIXES opencv4 REQUIRED)
find_library(OPENCV_CORE_LIB opencv_core REQUIRED)
find_library(OPENCV_IMGPROC_LIB opencv_imgproc REQUIRED)
add_library(opencv_min INTERFACE)
target_include_directories(opencv_min SYSTEM INTERFACE ${OPENCV_INCLUDE_DIR})
target_link_libraries(opencv_min INTERFACE ${OPENCV_CORE_LIB} ${OPENCV_IMGPROC_LIB})

if(OZ_TESTS)
  find_package(GTest REQUIRED)
endif()
if(OZ_BENCH)
  find_package(benchmark REQUIRED)
endif()

if(OZ_SANITIZE)
  # Line tables only (-g1): all that the sanitizers' reports need to name a
  # file and line, at a fraction of full debug information's compile and link
  # time. OZ_DEBUG_INFO=full brings full information back for a debugger.
  set(OZ_DEBUG_INFO "lines" CACHE STRING "Debug information of the sanitizer build: lines or full")
  if(OZ_DEBUG_INFO STREQUAL "full")
    set(oz_g -g)
  else()
    set(oz_g -g1)
  endif()
  # The Debug configuration's own -g would come first and be overridden; drop it.
  set(CMAKE_C_FLAGS_DEBUG "")
  set(CMAKE_CXX_FLAGS_DEBUG "")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined -O1 ${oz_g})
  add_link_options(-fsanitize=address,undefined)
endif()
if(OZ_SANITIZE OR OZ_FUZZ)
  # The sanitizers' data (the undefined-behaviour checks' source places and
  # type descriptions) is a third of every program, and in a position-
  # independent program each of its pointers takes a relocation as large
  # again. The objects are compiled position independent all the same (Qt
  # asks for it), so a program linked at a fixed address needs no copy
  # relocation; with its line tables compressed a test program is about two
  # thirds of its size, which the build folder's disk use follows.
  add_link_options($<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-no-pie>
                   -Wl,--compress-debug-sections=zlib)
endif()
if(OZ_FUZZ)
  # Undefined behaviour ends the run as an AddressSanitizer error does, so
  # that libFuzzer keeps the input.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer -g -O1)
  add_link_options(-fsanitize=address,undefined)
endif()

if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  add_compile_options(-Wall -Wextra -Wno-unused-parameter)
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    # The window classes declare Create, OnPrint and the like with the
    # framework's own argument lists, hiding the base class's other forms on
    # purpose; Clang's -Wall warns of every one of them (GCC's does not).
    add_compile_options(-Wno-overloaded-virtual)
  endif()
  # The test script builds with warnings as errors, so the tree stays free of them.
  option(OZ_WERROR "Treat compiler warnings as errors" OFF)
  if(OZ_WERROR)
    add_compile_options(-Werror)
  endif()
  # No fused multiply-add anywhere: kernels built for AVX2 and AVX-512 then
  # round exactly as the baseline ones. Set for every file alike, because a
  # precompiled header carries the floating-point options it was built with
  # into the instruction-set regions of the files that use it.
  add_compile_options(-ffp-contract=off)
endif()
