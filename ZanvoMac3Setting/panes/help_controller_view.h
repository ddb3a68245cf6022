// HelpControllerView: the help pane ("帮助"): the documentation (the
// project's README), the community links of the build (a button only when
// the build has them), and the sheets that move the document folder and
// reset the boot buttons or custom phrases.
//
// Thread-safety: main thread only.
#ifndef ZANVO_ZANVOMAC3SETTING_PANES_HELP_CONTROLLER_VIEW_H_
#define ZANVO_ZANVOMAC3SETTING_PANES_HELP_CONTROLLER_VIEW_H_

#include <QStringList>
#include <QUrl>

#include "ZanvoMac3Setting/shell/setting_ui.h"

class QGroupBox;
class QPushButton;

namespace zanvo::setting {

class HelpControllerView : public SettingUI {
  Q_OBJECT

 public:
  struct CommunityLink {
    QString title;
    QString url;
  };
  // The links the build was given, in the alert's order; empty ones left out.
  static std::vector<CommunityLink> communityLinks();
  // The README beside the installed program, else the source tree's.
  static QUrl documentationUrl();

  explicit HelpControllerView(SettingContext& context);

  void goToHelp();
  void goToWeb();
  QGroupBox* theBox() const { return theBox_; }
  QPushButton* communityButton() const { return community_; }

 private:
  QGroupBox* theBox_;
  QPushButton* community_;
};

}  // namespace zanvo::setting

#endif  // ZANVO_ZANVOMAC3SETTING_PANES_HELP_CONTROLLER_VIEW_H_
