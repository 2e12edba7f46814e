# tarvelo-converter: the console program and, for the tests, everything but its main as a library.
file(GLOB TVO_CONVERTER_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/converter/*.cpp)
list(FILTER TVO_CONVERTER_SOURCES EXCLUDE REGEX ".*/ConverterMain\\.cpp$")
add_library(tvo_converter_lib STATIC ${TVO_CONVERTER_SOURCES})
target_include_directories(tvo_converter_lib PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(tvo_converter_lib PUBLIC tvo_common PRIVATE tvo_warnings)

add_executable(tarvelo-converter ${CMAKE_SOURCE_DIR}/tools/converter/ConverterMain.cpp)
target_link_libraries(tarvelo-converter PRIVATE tvo_converter_lib tvo_warnings)
set_target_properties(tarvelo-converter PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
