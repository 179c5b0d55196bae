# Stops the front-end build with a clear message when the npm packages are not installed.
if(NOT EXISTS "${UI_DIR}/node_modules/.bin/vite")
  message(FATAL_ERROR "The front end's npm packages are missing: run 'bash scripts/setup' first.")
endif()
