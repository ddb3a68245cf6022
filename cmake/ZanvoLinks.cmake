# Addresses the programs show to users: the community links of the help pane
# and the about window, and the about window's web pages. Empty by default;
# a program hides the button of a link that is empty. Set them when
# configuring a build for distribution:
#   cmake -DZANVO_TELEGRAM_GROUP_URL=https://t.me/... ...
set(ZANVO_TELEGRAM_GROUP_URL "" CACHE STRING "Invitation link of the users' Telegram group")
set(ZANVO_TELEGRAM_CHANNEL_URL "" CACHE STRING "Link of the news channel on Telegram")
set(ZANVO_QQ_GROUP_URL "" CACHE STRING "Invitation link of the users' QQ group")
set(ZANVO_QQ_GROUP_NUMBER "" CACHE STRING "Number of the users' QQ group, for joining by hand")
set(ZANVO_HOME_PAGE_URL "" CACHE STRING "The input method's home page")
set(ZANVO_VERSION_HISTORY_URL "" CACHE STRING "The page of the input method's version history")

configure_file(${CMAKE_CURRENT_LIST_DIR}/zanvo_links.h.in ${PROJECT_BINARY_DIR}/generated/zanvo_links.h @ONLY)
