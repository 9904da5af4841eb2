# SPDX-License-Identifier: MIT
# Install rules and the Debian package: the program, its menu entry, its icon, its man page,
# its bash completion, its README and copyright.
include(GNUInstallDirs)

install(TARGETS marvanel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/marvanel.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/marvanel.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/marvanel.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/packaging/copyright
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The README shows the window, a label sheet, the buyers' pages and the console: the pictures
# go where its links point.
install(FILES ${PROJECT_SOURCE_DIR}/docs/window.png ${PROJECT_SOURCE_DIR}/docs/label-sheet.png
              ${PROJECT_SOURCE_DIR}/docs/page-genuine.png ${PROJECT_SOURCE_DIR}/docs/page-repeated.png
              ${PROJECT_SOURCE_DIR}/docs/admin.png ${PROJECT_SOURCE_DIR}/docs/admin-copies.png
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)
# The Chinese help page the window's 主页 link opens.
install(FILES ${PROJECT_SOURCE_DIR}/docs/help.zh_CN.html DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The checking service's units, system and user; the package enables neither.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/marvanel-serve.service
        DESTINATION lib/systemd/system)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/marvanel-serve-user.service
        DESTINATION lib/systemd/user RENAME marvanel-serve.service)

# The man page, made from the program's own --help-all and --version in a UTF-8 locale (in
# the C locale help2man turns every Chinese character into '?'), with its examples, files
# and environment from marvanel.h2m.
find_program(HELP2MAN help2man REQUIRED)
find_program(GZIP gzip REQUIRED)
set(MARVANEL_MAN ${PROJECT_BINARY_DIR}/marvanel.1)
add_custom_command(OUTPUT ${MARVANEL_MAN}.gz
  COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C.UTF-8 LANG=C.UTF-8 --unset=LANGUAGE
          ${HELP2MAN} --no-info --no-discard-stderr --help-option=--help-all
          --locale=C.UTF-8 --name "make batches of anti-counterfeit codes" --section 1
          --include ${PROJECT_SOURCE_DIR}/packaging/marvanel.h2m
          --output ${MARVANEL_MAN} $<TARGET_FILE:marvanel>
  COMMAND ${GZIP} -9nf ${MARVANEL_MAN}
  DEPENDS marvanel ${PROJECT_SOURCE_DIR}/packaging/marvanel.h2m
  COMMENT "Making the man page")
# The bash completion, made from the same help, so it offers what the parser takes.
set(MARVANEL_COMPLETION ${PROJECT_BINARY_DIR}/marvanel.bash-completion)
add_custom_command(OUTPUT ${MARVANEL_COMPLETION}
  COMMAND ${PROJECT_SOURCE_DIR}/packaging/make-completion.sh $<TARGET_FILE:marvanel>
          ${MARVANEL_COMPLETION}
  DEPENDS marvanel ${PROJECT_SOURCE_DIR}/packaging/make-completion.sh
  COMMENT "Making the bash completion")
add_custom_target(manpage ALL DEPENDS ${MARVANEL_MAN}.gz ${MARVANEL_COMPLETION})
install(FILES ${MARVANEL_MAN}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${MARVANEL_COMPLETION}
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME marvanel)

set(CPACK_PACKAGE_NAME marvanel)
set(CPACK_PACKAGE_VENDOR "Marvanel")
set(CPACK_PACKAGE_CONTACT "Marvanel developers <dev@marvanel.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Batches of anti-counterfeit codes for product labels")
set(CPACK_PACKAGE_INSTALL_DIRECTORY /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# Libraries from dpkg-shlibdeps; the CJK font is needed for every label but linked by nobody.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-wqy-microhei | fonts-noto-cjk, fonts-dejavu-core, tzdata")
# Completion works without it; with it, bash loads the completion on first use.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "bash-completion")
include(CPack)
