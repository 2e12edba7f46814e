# tarvelo-sim: the headless host that loads the built lin.xpl and runs it in the stand-in simulator.
#
# simhost is linked whole and the program exports its symbols, so that the plugin's undefined XPLM
# functions resolve against this program when it is loaded with dlopen, as they would against the simulator.
add_executable(tarvelo-sim ${CMAKE_SOURCE_DIR}/simhost/TarveloSimMain.cpp)
target_link_libraries(tarvelo-sim PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,simhost>" tvo_common ${CMAKE_DL_LIBS}
                      tvo_warnings)
set_target_properties(tarvelo-sim PROPERTIES ENABLE_EXPORTS ON)
if(TARGET tarvelo_plugin)
  # The demo and the black-box checks run the two together.
  add_dependencies(tarvelo-sim tarvelo_plugin)
endif()

if(TVO_BUILD_TESTS AND TARGET tarvelo_plugin AND EXISTS "${CMAKE_SOURCE_DIR}/examples/xplane/Custom Scenery")
  add_test(NAME TarveloSimDemo
           COMMAND ${CMAKE_SOURCE_DIR}/tests/blackbox/check_demo.sh $<TARGET_FILE:tarvelo-sim>
                   $<TARGET_FILE:tarvelo_plugin> ${CMAKE_SOURCE_DIR}/examples/xplane)
endif()
