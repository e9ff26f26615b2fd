# The Debian packages, made with CPack from the install rules' two components:
#   cd build && cpack -G DEB
# Each description's first line is its synopsis.
set(CPACK_PACKAGE_NAME quill-pcisp)
set(CPACK_PACKAGE_VENDOR "QuillPCISP")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${QUILL_MAINTAINER})
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL terminal window)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${QUILL_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${QUILL_HOMEPAGE})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_TERMINAL_PACKAGE_NAME quill-pcisp)
set(CPACK_DEBIAN_TERMINAL_DESCRIPTION "firmware update tool for the QuillPCISP USB product
Finds the product among the USB disks, reads the identity of its firmware with
vendor SCSI commands and programs its two eFlash memories with the images built
into the tool. This package holds the terminal tool (quill-pcisp --headless),
its udev rule and its manual page.")
set(CPACK_DEBIAN_TERMINAL_PACKAGE_CONTROL_EXTRA
  ${PROJECT_SOURCE_DIR}/packaging/debian/postinst ${PROJECT_SOURCE_DIR}/packaging/debian/postrm)

set(CPACK_DEBIAN_WINDOW_PACKAGE_NAME quill-pcisp-gui)
set(CPACK_DEBIAN_WINDOW_PACKAGE_SECTION x11)
set(CPACK_COMPONENT_WINDOW_DEPENDS terminal)
set(CPACK_DEBIAN_WINDOW_DESCRIPTION "firmware update tool for the QuillPCISP USB product (window)
The Qt window of quill-pcisp, with its desktop entry, icon and AppStream
metadata. quill-pcisp opens it when started without --headless.")
include(CPack)
