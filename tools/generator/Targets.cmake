# tarvelo-generator: the console program and, for the tests, everything but its main as a library.
file(GLOB TVO_GENERATOR_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/generator/*.cpp)
list(FILTER TVO_GENERATOR_SOURCES EXCLUDE REGEX ".*/GeneratorMain\\.cpp$")
add_library(tvo_generator_lib STATIC ${TVO_GENERATOR_SOURCES})
target_include_directories(tvo_generator_lib PUBLIC ${CMAKE_SOURCE_DIR})
# rapidxml is third-party code: keep our warnings-as-errors away from it.
find_path(RAPIDXML_INCLUDE_DIR rapidxml/rapidxml.hpp REQUIRED)
target_include_directories(tvo_generator_lib SYSTEM PRIVATE ${RAPIDXML_INCLUDE_DIR})
target_link_libraries(tvo_generator_lib PUBLIC tvo_common PRIVATE tvo_warnings)
if(WIN32)
  target_link_libraries(tvo_generator_lib PRIVATE ole32 shell32 uuid)
endif()

add_executable(tarvelo-generator ${CMAKE_SOURCE_DIR}/tools/generator/GeneratorMain.cpp)
target_link_libraries(tarvelo-generator PRIVATE tvo_generator_lib tvo_warnings)
set_target_properties(tarvelo-generator PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
