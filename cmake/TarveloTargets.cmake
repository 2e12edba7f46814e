# Libraries and programs. Sources are globbed per folder so that adding a class is adding its two files.

# Logging and text utilities, shared by the plugin and the generator.
file(GLOB TVO_COMMON_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/common/*.cpp)
add_library(tvo_common STATIC ${TVO_COMMON_SOURCES})
target_include_directories(tvo_common PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(tvo_common PRIVATE tvo_warnings)

# All plugin logic, linked into lin.xpl and into the tests and benchmarks.
file(GLOB_RECURSE TVO_CORE_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/plugin/*.cpp)
add_library(tarvelo_core STATIC ${TVO_CORE_SOURCES})
target_include_directories(tarvelo_core PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/plugin)
target_link_libraries(tarvelo_core PUBLIC tvo_common PRIVATE tvo_warnings)
set_target_properties(tarvelo_core PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
if(XPLANE_SDK_DIR)
  target_compile_definitions(tarvelo_core PUBLIC TVO_USE_XPLANE_SDK=1 XPLM200=1 XPLM210=1 XPLM300=1 XPLM301=1 LIN=1)
  target_include_directories(tarvelo_core PUBLIC ${XPLANE_SDK_DIR}/CHeaders/XPLM)
endif()

# The stand-in simulator: implements the XPLM functions in-process, plus a control API for tests.
file(GLOB TVO_SIMHOST_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/simhost/*.cpp)
list(FILTER TVO_SIMHOST_SOURCES EXCLUDE REGEX ".*/(TarveloSimMain|SmokeMain)\\.cpp$")
add_library(simhost STATIC ${TVO_SIMHOST_SOURCES})
target_include_directories(simhost PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/plugin)
target_link_libraries(simhost PUBLIC tvo_common PRIVATE tvo_warnings)

# Further deliverables (the plugin module, tarvelo-sim and the two tools) are added by their folders.
foreach(dir plugin simhost tools/generator tools/converter)
  if(EXISTS ${CMAKE_SOURCE_DIR}/${dir}/Targets.cmake)
    include(${CMAKE_SOURCE_DIR}/${dir}/Targets.cmake)
  endif()
endforeach()
# The stand-in simulator's own demo program (its main() stays out of the simhost library).
if(EXISTS ${CMAKE_SOURCE_DIR}/simhost/SmokeTargets.cmake)
  include(${CMAKE_SOURCE_DIR}/simhost/SmokeTargets.cmake)
endif()
