# simhost-smoke: the stand-in simulator's own demo, a plugin-less scenario run in-process.
add_executable(simhost-smoke ${CMAKE_SOURCE_DIR}/simhost/SmokeMain.cpp)
target_link_libraries(simhost-smoke PRIVATE simhost tvo_warnings)
if(TVO_BUILD_TESTS)
  add_test(NAME SimhostSmoke COMMAND simhost-smoke)
endif()
