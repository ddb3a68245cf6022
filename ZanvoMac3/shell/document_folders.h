// The document folder and its subfolders, made at start-up and whenever the
// settings program moves the folder.
#ifndef ZANVO_ZANVOMAC3_SHELL_DOCUMENT_FOLDERS_H_
#define ZANVO_ZANVOMAC3_SHELL_DOCUMENT_FOLDERS_H_

#include <array>
#include <string_view>

namespace zanvo {

class AppConfigManager;

namespace shell {

inline constexpr std::array<std::string_view, 6> kDocumentSubfolders = {
    "KeyMaps", "AssistCodes", "BootButtons", "data", "Extended", "KeySound"};

// Creates the document folder (userDocumentPath("")) with every missing
// parent (a new user may have no documents folder yet), then each
// subfolder; a subfolder that cannot be made (a file of that name) only
// moves on to the next one.
void prepareDocumentFolders(AppConfigManager& config);

}  // namespace shell
}  // namespace zanvo

#endif  // ZANVO_ZANVOMAC3_SHELL_DOCUMENT_FOLDERS_H_
