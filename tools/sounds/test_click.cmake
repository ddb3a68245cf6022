# An AAC click in an MPEG-4 file, as other systems make "ClickSound.m4a",
# encoded from the built click by Debian's ffmpeg: the tests of the player's
# decoding play it. Not a resource.
find_program(FFMPEG ffmpeg REQUIRED)
set(zanvo_test_click_m4a ${PROJECT_BINARY_DIR}/test-data/click.m4a CACHE INTERNAL "the tests' AAC click")
# A copied click has no rule of its own: the target that copies it orders
# the encoding (below).
set(zanvo_built_click)
if(TARGET zanvo_sounds)
  set(zanvo_built_click ${PROJECT_BINARY_DIR}/resources/click.wav)
endif()
add_custom_command(OUTPUT ${zanvo_test_click_m4a}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/test-data
  COMMAND ${FFMPEG} -nostdin -loglevel error -y -i ${PROJECT_BINARY_DIR}/resources/click.wav
          -c:a aac -b:a 192k ${zanvo_test_click_m4a}
  DEPENDS ${zanvo_built_click}
  COMMENT "Encoding the tests' AAC click"
  VERBATIM)
add_custom_target(zanvo_test_sounds DEPENDS ${zanvo_test_click_m4a})
# The built click comes from this folder's sounds, or from the shipped data
# a sanitizer build copies.
foreach(source zanvo_sounds shipped_data)
  if(TARGET ${source})
    add_dependencies(zanvo_test_sounds ${source})
  endif()
endforeach()
