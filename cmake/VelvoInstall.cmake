# Installs the shared library, its public headers and a CMake package, so a
# host writes find_package(VelvoMusic) and links VelvoMusic::velvomusic.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

install(TARGETS velvomusic velvohost
  EXPORT VelvoMusicTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

install(FILES ${VELVO_PUBLIC_API_HEADERS}
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/velvomusic/api)
install(FILES ${VELVO_PUBLIC_SERVICE_HEADERS}
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/velvomusic/service)
install(FILES ${VELVO_PUBLIC_PLAYER_HEADERS}
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/velvomusic/player)
install(FILES ${VELVO_PUBLIC_PLATFORM_HEADERS}
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/velvomusic/platform)
install(FILES ${VELVO_PUBLIC_HOST_HEADERS}
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/velvomusic/host)

install(EXPORT VelvoMusicTargets
  NAMESPACE VelvoMusic::
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/VelvoMusic)

configure_package_config_file(cmake/VelvoMusicConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/VelvoMusicConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/VelvoMusic)
write_basic_package_version_file(
  ${CMAKE_CURRENT_BINARY_DIR}/VelvoMusicConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES
  ${CMAKE_CURRENT_BINARY_DIR}/VelvoMusicConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/VelvoMusicConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/VelvoMusic)
