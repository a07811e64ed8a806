# Storage, the edge function and realtime: kept beside the gateway core so only realtime_socket.cpp sees Beast.
target_sources(korvane-backend-core PRIVATE
  server/realtime_frame.cpp
  server/realtime_session.cpp
  server/realtime_hub.cpp
  server/storage_multipart.cpp
  server/storage_names.cpp
  server/storage_files.cpp
  server/storage_handler.cpp
  server/functions_handler.cpp
)
target_sources(korvane-backend PRIVATE server/realtime_socket.cpp)

add_executable(korvane-backend-part2-unit-tests
  tests/unit/realtime_session_test.cpp
  tests/unit/storage_multipart_test.cpp
  tests/unit/storage_names_test.cpp
  tests/unit/storage_files_test.cpp
)
target_link_libraries(korvane-backend-part2-unit-tests PRIVATE korvane-backend-core GTest::gtest_main)
gtest_discover_tests(korvane-backend-part2-unit-tests TEST_PREFIX "backend.")
