# The layers of the tree: each room may include its own headers and those
# of the rooms below it, never one above. morvanel_room(<room> BELOW ...)
# checks every source and header of the room at build time, so that an
# include that reaches up breaks the build where it is written. CLOSED names
# sub-folders that only their own files may include.
function(morvanel_room room)
  cmake_parse_arguments(ROOM "" "" "BELOW;CLOSED" ${ARGN})
  file(GLOB_RECURSE files CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${room}/*.h ${PROJECT_SOURCE_DIR}/${room}/*.cpp)
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/room-${room}.checked)
  add_custom_command(
    OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} "-DROOM=${room}" "-DBELOW=${ROOM_BELOW}" "-DCLOSED=${ROOM_CLOSED}" "-DFILES=${files}"
            "-DSTAMP=${stamp}" -P ${PROJECT_SOURCE_DIR}/cmake/room_check.cmake
    DEPENDS ${files} ${PROJECT_SOURCE_DIR}/cmake/room_check.cmake
    COMMENT "Checking that ${room}/ includes only the rooms below it"
    VERBATIM)
  add_custom_target(morvanel_room_${room} ALL DEPENDS ${stamp})
endfunction()
