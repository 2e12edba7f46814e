# The plugin module in the simulator's layout: Tarvelo/64/lin.xpl in the build folder.
#
# All logic comes from tarvelo_core, linked whole so that nothing depends on which objects the entry points
# happen to reference. The XPLM functions stay undefined and resolve against the simulator (or tarvelo-sim)
# at load time. Only the five XPlugin* functions are exported (hidden visibility plus a version script).
set(TVO_MODULE_ANCHOR ${CMAKE_BINARY_DIR}/generated/tarvelo_module.cpp)
file(WRITE ${TVO_MODULE_ANCHOR}.in "// The module's code is all in tarvelo_core.\n")
configure_file(${TVO_MODULE_ANCHOR}.in ${TVO_MODULE_ANCHOR} COPYONLY)

add_library(tarvelo_plugin MODULE ${TVO_MODULE_ANCHOR})
target_link_libraries(tarvelo_plugin PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,tarvelo_core>" tvo_common)
target_link_options(tarvelo_plugin PRIVATE "LINKER:--version-script=${CMAKE_SOURCE_DIR}/plugin/tarvelo.map")
set_target_properties(tarvelo_plugin PROPERTIES
  PREFIX ""
  OUTPUT_NAME lin
  SUFFIX .xpl
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/Tarvelo/64
  CXX_VISIBILITY_PRESET hidden
  VISIBILITY_INLINES_HIDDEN ON
  LINK_DEPENDS ${CMAKE_SOURCE_DIR}/plugin/tarvelo.map)

if(TVO_BUILD_TESTS)
  # The module exports exactly the five entry points.
  add_test(NAME PluginExports
           COMMAND ${CMAKE_SOURCE_DIR}/tests/blackbox/check_exports.sh $<TARGET_FILE:tarvelo_plugin>)
endif()
