# The Windows ZIP and installer; scripts/package makes both.
install(TARGETS murel murel-headless RUNTIME DESTINATION .)
install(DIRECTORY resources DESTINATION . PATTERN README.md EXCLUDE)

set(CPACK_GENERATOR ZIP NSIS)
set(CPACK_PACKAGE_VENDOR Murel)
set(CPACK_PACKAGE_INSTALL_DIRECTORY Murel)
set(CPACK_PACKAGE_DIRECTORY "${PROJECT_BINARY_DIR}/package")
set(CPACK_PACKAGE_EXECUTABLES murel Murel)
set(CPACK_NSIS_EXECUTABLES_DIRECTORY .)
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_NSIS_INSTALLED_ICON_NAME murel.exe)
set(CPACK_NSIS_MUI_ICON "${PROJECT_SOURCE_DIR}/app/shell/programs/windows/murel.ico")
set(CPACK_NSIS_IGNORE_LICENSE_PAGE ON)
set(CPACK_NSIS_MANIFEST_DPI_AWARE ON)
# A 64-bit installer for the 64-bit programs, which also runs under a Wine without its 32-bit side.
# A file that cannot be written fails the installation, where a silent one would skip it and succeed.
# The uninstaller removes the installer's key and would leave the vendor's key around it, empty.
set(CPACK_NSIS_DEFINES [[
Target amd64-unicode
AllowSkipFiles off
Function un.onUninstSuccess
  DeleteRegKey /ifempty SHCTX "Software\Murel"
FunctionEnd
]])
set(CPACK_VERBATIM_VARIABLES ON)

# The installer has the name under which the application's update downloads it.
set(CPACK_PROJECT_CONFIG_FILE "${PROJECT_BINARY_DIR}/package-names.cmake")
file(CONFIGURE OUTPUT "${CPACK_PROJECT_CONFIG_FILE}" @ONLY CONTENT [[
if(CPACK_GENERATOR STREQUAL NSIS)
  set(CPACK_PACKAGE_FILE_NAME Murel-@PROJECT_VERSION@-setup)
else()
  set(CPACK_PACKAGE_FILE_NAME Murel-@PROJECT_VERSION@-windows)
endif()
]])

include(CPack)
