# Every library Roza uses comes from Debian's packages (scripts/deps).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(ICU REQUIRED COMPONENTS uc i18n)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
# the memory allocator of every program (base/Allocator.h), but for a build under a sanitizer
if(NOT ROZA_SANITIZE)
  pkg_check_modules(JEMALLOC REQUIRED IMPORTED_TARGET jemalloc)
endif()
pkg_check_modules(SIMDJSON REQUIRED IMPORTED_TARGET simdjson)
# zstd and xz: the references beside which a benchmark times the snapshot body's compression
pkg_check_modules(ZSTD REQUIRED IMPORTED_TARGET libzstd)
pkg_check_modules(LZMA REQUIRED IMPORTED_TARGET liblzma)
# SQLite: the folders Google Drive for desktop mirrors (its own database), and the benchmark of the
# library search, which compares it with FTS5.
pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)
find_package(CURL REQUIRED)
# pictures (libvips) and videos (FFmpeg's libraries); fonts (FreeType)
pkg_check_modules(VIPS REQUIRED IMPORTED_TARGET vips)
# JPEG's own decoder (libjpeg-turbo, which libvips reads JPEG with) for pictures wanted at its halvings
pkg_check_modules(JPEG REQUIRED IMPORTED_TARGET libjpeg)
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libavutil libswscale)
# animated WebP, which this FFmpeg cannot decode
pkg_check_modules(WEBPDEMUX REQUIRED IMPORTED_TARGET libwebpdemux)
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
# the faces the desktop's font configuration already knows (fontconfig, which Qt reads fonts through)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
# words in pictures (Tesseract over Leptonica)
pkg_check_modules(TESSERACT REQUIRED IMPORTED_TARGET tesseract lept)
# keys in the desktop's keyring (the Secret Service)
pkg_check_modules(LIBSECRET REQUIRED IMPORTED_TARGET libsecret-1)
# the busy meter's view of the main loop's waits (Qt's main loop runs on GLib's)
pkg_check_modules(GLIB REQUIRED IMPORTED_TARGET glib-2.0)
# design files that are ZIP containers
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
# the PNG writer's deflate (zlib, which Qt's own PNG support already pulls in)
find_package(ZLIB REQUIRED)
# global hot keys: X11 key grabs over xcb
pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb)
# the frame recorder's capture of our own windows
pkg_check_modules(XCB_COMPOSITE REQUIRED IMPORTED_TARGET xcb-composite)
# the drag watch: XInput 2 raw pointer events and XFixes selection owners; its test drives XTest
pkg_check_modules(XCB_XINPUT REQUIRED IMPORTED_TARGET xcb-xinput xcb-xfixes)
pkg_check_modules(XCB_XTEST REQUIRED IMPORTED_TARGET xcb-xtest)
# the outline of the floating windows on an X desktop without a compositor
pkg_check_modules(XCB_SHAPE REQUIRED IMPORTED_TARGET xcb-shape)
# how long the whole session has had no input: the X server's screen-saver record
pkg_check_modules(XCB_SCREENSAVER REQUIRED IMPORTED_TARGET xcb-screensaver)
# the main window's talk with a Wayland compositor that Qt does not speak for it (xdg-decoration)
pkg_check_modules(WAYLAND_CLIENT REQUIRED IMPORTED_TARGET wayland-client)
pkg_get_variable(WAYLAND_PROTOCOLS_DIR wayland-protocols pkgdatadir)
pkg_get_variable(WAYLAND_SCANNER wayland-scanner wayland_scanner)
if(NOT WAYLAND_PROTOCOLS_DIR OR NOT WAYLAND_SCANNER)
  message(FATAL_ERROR "wayland-protocols and wayland-scanner are needed (scripts/deps)")
endif()
# KDE's idle protocol, which KDE and the older wlroots compositors (sway 1.7) tell the session's idle time by
find_package(PlasmaWaylandProtocols REQUIRED)
find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets DBus Svg Multimedia Network Pdf WebEngineWidgets)
find_package(GIF REQUIRED)
find_package(GTest REQUIRED)
find_package(benchmark REQUIRED)
