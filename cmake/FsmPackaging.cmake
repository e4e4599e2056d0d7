# The Debian packages (`./dev package`, or `cpack` in the build folder), one per install
# component:
#   fsm-server (component "server"): /usr/bin/fsm-server and every other program installed
#     with COMPONENT server (fsm-admin), their shared library in /usr/lib/fsm-server, the
#     systemd unit with its own user, the settings in /etc/fsm/fsm-server.conf, the state
#     folder /var/lib/fsm, docs/deploy.md.
#   fsm-client (component "client"): the host, its module libpla10100.so and their shared
#     libraries in /usr/lib/fsm-client (the host loads the module from beside itself;
#     /usr/bin/fsm-client links to it), the desktop entry and the icon.
# Programs of the server component installed to bin find their libraries through the
# default install RPATH set in the top CMakeLists ($ORIGIN/../lib/fsm-server).

include(GNUInstallDirs)

set(FSM_SERVER_LIBDIR lib/fsm-server)
set(FSM_CLIENT_LIBDIR lib/fsm-client)

# ---- fsm-server ----
install(TARGETS fsm-server RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT server)
install(TARGETS fsmcore LIBRARY DESTINATION ${FSM_SERVER_LIBDIR} COMPONENT server)
install(FILES ${CMAKE_SOURCE_DIR}/deploy/fsm-server.service DESTINATION lib/systemd/system COMPONENT server)
install(FILES ${CMAKE_SOURCE_DIR}/deploy/fsm-server.conf DESTINATION /etc/fsm COMPONENT server)
install(DIRECTORY DESTINATION /var/lib/fsm COMPONENT server)
install(FILES ${CMAKE_SOURCE_DIR}/docs/deploy.md ${CMAKE_SOURCE_DIR}/deploy/haproxy-cluster.cfg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/fsm-server COMPONENT server)

# ---- fsm-client ----
set_target_properties(fsm-client fsmplatform pla10100 PROPERTIES INSTALL_RPATH "$ORIGIN")
install(TARGETS fsm-client RUNTIME DESTINATION ${FSM_CLIENT_LIBDIR} COMPONENT client)
install(TARGETS fsmcore fsmplatform pla10100 LIBRARY DESTINATION ${FSM_CLIENT_LIBDIR} COMPONENT client)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
file(CREATE_LINK ../${FSM_CLIENT_LIBDIR}/fsm-client ${CMAKE_BINARY_DIR}/package/fsm-client SYMBOLIC)
install(FILES ${CMAKE_BINARY_DIR}/package/fsm-client DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT client)
install(FILES ${CMAKE_SOURCE_DIR}/deploy/fsm-client.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT client)
install(FILES ${CMAKE_SOURCE_DIR}/src/host/fsm-client.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        COMPONENT client)

# ---- CPack ----
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_VENDOR "fsm")
set(CPACK_PACKAGE_CONTACT "fsm <fsm@localhost>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_COMPONENTS_ALL server client)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/bin)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)

set(CPACK_DEBIAN_SERVER_PACKAGE_NAME fsm-server)
set(CPACK_COMPONENT_SERVER_DESCRIPTION "Servidor de aplicação do planejamento de cardápios do ciclo
 JSON-RPC sobre HTTP, em SQLite ou PostgreSQL; vários servidores num mesmo PostgreSQL
 atrás de um balanceador. Inclui o serviço systemd e o fsm-admin.")
# Qt's database drivers are plugins, which no library dependency names
set(CPACK_DEBIAN_SERVER_PACKAGE_DEPENDS "adduser, libqt6sql6-sqlite, libqt6sql6-psql")
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_EXTRA
    ${CMAKE_SOURCE_DIR}/deploy/debian/server/postinst ${CMAKE_SOURCE_DIR}/deploy/debian/server/prerm
    ${CMAKE_SOURCE_DIR}/deploy/debian/server/postrm ${CMAKE_SOURCE_DIR}/deploy/debian/server/conffiles)
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_CLIENT_PACKAGE_NAME fsm-client)
set(CPACK_COMPONENT_CLIENT_DESCRIPTION "Cliente do planejamento de cardápios do ciclo
 O programa principal (entrada, janela com os módulos) e o módulo de planejamento do
 ciclo de cardápios, custos e atualização dos cardápios das filiais.")
# the platform plugins (xcb) and the local copy's SQLite driver are plugins as well
set(CPACK_DEBIAN_CLIENT_PACKAGE_DEPENDS "qt6-qpa-plugins, libqt6sql6-sqlite")

include(CPack)
