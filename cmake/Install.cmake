# cmake --install: the plug-in bundles, the Standalone program, taviro-render, and the
# Standalone's desktop entry and icon, where Linux expects them under the prefix (/usr/local by
# default). With TAVIRO_INSTALL_FOR_USER they go to the current user's folders instead
# (~/.vst3, ~/.lv2, ~/.local/bin, ~/.local/share). `make package` (CPack) builds a Debian package
# of the same tree under /usr.
option(TAVIRO_INSTALL_FOR_USER "Install into the current user's folders rather than the prefix" OFF)

if(TAVIRO_INSTALL_FOR_USER)
    set(TAVIRO_VST3_DESTINATION "$ENV{HOME}/.vst3")
    set(TAVIRO_LV2_DESTINATION "$ENV{HOME}/.lv2")
    set(TAVIRO_BIN_DESTINATION "$ENV{HOME}/.local/bin")
    set(TAVIRO_SHARE_DESTINATION "$ENV{HOME}/.local/share")
else()
    set(TAVIRO_VST3_DESTINATION "lib/vst3")
    set(TAVIRO_LV2_DESTINATION "lib/lv2")
    set(TAVIRO_BIN_DESTINATION "bin")
    set(TAVIRO_SHARE_DESTINATION "share")
endif()

if(TARGET Taviro_VST3)
    install(DIRECTORY "$<GENEX_EVAL:$<TARGET_PROPERTY:Taviro_VST3,JUCE_PLUGIN_ARTEFACT_FILE>>"
            DESTINATION "${TAVIRO_VST3_DESTINATION}" USE_SOURCE_PERMISSIONS)
endif()
if(TARGET Taviro_LV2)
    install(DIRECTORY "$<GENEX_EVAL:$<TARGET_PROPERTY:Taviro_LV2,JUCE_PLUGIN_ARTEFACT_FILE>>"
            DESTINATION "${TAVIRO_LV2_DESTINATION}" USE_SOURCE_PERMISSIONS)
endif()
if(TARGET Taviro_Standalone AND NOT APPLE)
    install(PROGRAMS "$<TARGET_FILE:Taviro_Standalone>" DESTINATION "${TAVIRO_BIN_DESTINATION}" RENAME taviro)
    install(FILES Resources/linux/taviro.desktop DESTINATION "${TAVIRO_SHARE_DESTINATION}/applications")
    install(FILES Resources/icon-256.png DESTINATION "${TAVIRO_SHARE_DESTINATION}/icons/hicolor/256x256/apps"
            RENAME taviro.png)
    install(FILES Resources/icon-48.png DESTINATION "${TAVIRO_SHARE_DESTINATION}/icons/hicolor/48x48/apps"
            RENAME taviro.png)
endif()
if(TARGET taviro-render)
    install(TARGETS taviro-render RUNTIME DESTINATION "${TAVIRO_BIN_DESTINATION}")
endif()

# The Debian package: taviro_<version>_<arch>.deb, its library dependencies worked out by
# dpkg-shlibdeps.
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "taviro")
set(CPACK_PACKAGE_VENDOR "${TAVIRO_COMPANY_NAME}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "vocal rider plug-in (VST3, LV2 and Standalone)")
set(CPACK_PACKAGE_DESCRIPTION
    "TAVIRO rides the level of a vocal automatically: block by block it measures the
voice, compares it with a ride zone around a target level and moves the gain so
that the voice sits in the zone; then it tames transients, adds a push gain and
keeps the output under -1 dBFS with a look-ahead limiter.

The package holds the VST3 and LV2 plug-ins, the Standalone program (taviro) and
taviro-render, which rides audio files offline and reports their loudness.")
set(CPACK_DEBIAN_PACKAGE_SECTION "sound")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TAVIRO_COMPANY_NAME} <${TAVIRO_COMPANY_EMAIL}>")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${TAVIRO_COMPANY_WEBSITE}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME "DEB-DEFAULT")
set(CPACK_OUTPUT_FILE_PREFIX "${CMAKE_BINARY_DIR}")
include(CPack)
