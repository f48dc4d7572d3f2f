# JUCE from Debian's module sources, compiled once as one static library that every target links.
set(JUCE_MODULES_DIR /usr/share/juce/modules CACHE PATH "JUCE module sources")
if(NOT EXISTS ${JUCE_MODULES_DIR}/juce_core/juce_core.h)
  message(FATAL_ERROR "JUCE modules not found in ${JUCE_MODULES_DIR}: run scripts/install-deps.sh")
endif()

find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
pkg_check_modules(JUCE_SYSLIBS REQUIRED IMPORTED_TARGET
  freetype2 x11 xext xinerama xrandr xcursor libpng libjpeg zlib flac vorbis vorbisenc vorbisfile ogg)
pkg_check_modules(FFTW3F REQUIRED IMPORTED_TARGET fftw3f)

set(TIRNEL_JUCE_MODULES core events data_structures graphics gui_basics gui_extra audio_basics audio_formats audio_processors)
set(_juce_sources)
foreach(m ${TIRNEL_JUCE_MODULES})
  list(APPEND _juce_sources ${JUCE_MODULES_DIR}/juce_${m}/juce_${m}.cpp)
endforeach()

add_library(tirnel_juce STATIC ${_juce_sources})
target_include_directories(tirnel_juce SYSTEM PUBLIC ${JUCE_MODULES_DIR})
target_compile_definitions(tirnel_juce PUBLIC
  JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1 JUCE_STANDALONE_APPLICATION=1 JUCE_USE_CURL=0
  JUCE_WEB_BROWSER=0 JUCE_LOAD_CURL_SYMBOLS_LAZILY=1 JUCE_DISPLAY_SPLASH_SCREEN=0 JUCE_REPORT_APP_USAGE=0
  JUCE_CHECK_MEMORY_LEAKS=0 JUCE_USE_XRANDR=1 JUCE_USE_XINERAMA=1 JUCE_USE_XCURSOR=1 JUCE_USE_XSHM=1
  JUCE_PLUGINHOST_VST3=0 JUCE_PLUGINHOST_LV2=0 JUCE_PLUGINHOST_LADSPA=0 JUCE_PLUGINHOST_AU=0
  JUCE_USE_FLAC=1 JUCE_USE_OGGVORBIS=1
  JUCE_STRICT_REFCOUNTEDPOINTER=1
  $<IF:$<CONFIG:Debug>,DEBUG=1 _DEBUG=1,NDEBUG=1>)
foreach(m ${TIRNEL_JUCE_MODULES})
  target_compile_definitions(tirnel_juce PUBLIC JUCE_MODULE_AVAILABLE_juce_${m}=1)
endforeach()
target_compile_options(tirnel_juce PRIVATE -w)
# UndefinedBehaviorSanitizer watches the project's own code: in JUCE's it would report JUCE's
# (its FLAC reader shifts negative samples left) and doubles the library's compile time. AddressSanitizer
# still watches every access JUCE makes.
if(TIRNEL_SANITIZE MATCHES "undefined")
  target_compile_options(tirnel_juce PRIVATE -fno-sanitize=undefined)
endif()
target_link_libraries(tirnel_juce PUBLIC PkgConfig::JUCE_SYSLIBS Threads::Threads dl rt)
# The sanitizer trees compile JUCE's window, event, plug-in and device modules at -O0 (under ASan
# 70 against 159 CPU-seconds; the window tests ran up to 11 % longer). The modules whose code the
# tests and the fuzz targets run hot keep -O1: strings, XML and streams, the renderer's pixel loops,
# the audio buffers and the file formats' decoders. The sanitizers watch the code as it is either way.
set(TIRNEL_JUCE_UNOPTIMISED_MODULES events data_structures gui_basics gui_extra audio_processors
    CACHE STRING "JUCE modules a sanitizer tree compiles at -O0")
if(TIRNEL_SANITIZE)
  foreach(m ${TIRNEL_JUCE_UNOPTIMISED_MODULES})
    set_property(SOURCE ${JUCE_MODULES_DIR}/juce_${m}/juce_${m}.cpp APPEND PROPERTY COMPILE_OPTIONS -O0)
  endforeach()
endif()
# libFuzzer's coverage stays on the modules the readers go through (strings, XML and streams, value
# trees, the plug-in state's blobs, the audio formats' decoders) and is off the window, graphics and
# event modules, which no fuzz target reaches.
if(TIRNEL_SANITIZE MATCHES "fuzzer")
  foreach(m graphics gui_basics gui_extra events)
    set_property(SOURCE ${JUCE_MODULES_DIR}/juce_${m}/juce_${m}.cpp APPEND PROPERTY COMPILE_OPTIONS -fno-sanitize=fuzzer-no-link)
  endforeach()
endif()

# Live audio devices, for the window host only: a library of its own so that nothing else needs the
# ALSA headers. JACK is compiled in when its headers are present (JUCE opens libjack at run time,
# so a machine without JACK still runs on ALSA).
pkg_check_modules(ALSA IMPORTED_TARGET alsa)
if(ALSA_FOUND)
  pkg_check_modules(JACK_HEADERS QUIET jack)
  add_library(tirnel_juce_audio_devices STATIC ${JUCE_MODULES_DIR}/juce_audio_devices/juce_audio_devices.cpp)
  target_compile_options(tirnel_juce_audio_devices PRIVATE -w)
  if(TIRNEL_SANITIZE)
    target_compile_options(tirnel_juce_audio_devices PRIVATE -O0)
  endif()
  if(TIRNEL_SANITIZE MATCHES "fuzzer")
    target_compile_options(tirnel_juce_audio_devices PRIVATE -fno-sanitize=fuzzer-no-link)
  endif()
  if(TIRNEL_SANITIZE MATCHES "undefined")
    target_compile_options(tirnel_juce_audio_devices PRIVATE -fno-sanitize=undefined)
  endif()
  target_compile_definitions(tirnel_juce_audio_devices PUBLIC JUCE_MODULE_AVAILABLE_juce_audio_devices=1
    JUCE_ALSA=1 JUCE_JACK=$<IF:$<BOOL:${JACK_HEADERS_FOUND}>,1,0>)
  target_include_directories(tirnel_juce_audio_devices SYSTEM PRIVATE ${JACK_HEADERS_INCLUDE_DIRS})
  target_link_libraries(tirnel_juce_audio_devices PUBLIC tirnel_juce PkgConfig::ALSA)
else()
  message(STATUS "ALSA headers not found (libasound2-dev): the window host is not built")
endif()
