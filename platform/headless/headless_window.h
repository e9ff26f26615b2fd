// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/dialog_template.h"
#include "platform/window_host.h"

class CDialog;

namespace platform::headless {

class HeadlessWindowSystem;

// One control's state as the headless window keeps it; tests read it through control().
struct ControlState {
    ControlClass cls = ControlClass::Static;
    std::string text;
    bool enabled = true;
    bool visible = true;
    DlgRect rect{};
    int bitmap = 0;
    // The range starts as 0..100. Position is kept within the range only for progress bars.
    int low = 0, high = 100, pos = 0;
    int lines = 1;  // as an edit counts them: CR LF pairs plus one
    int firstVisibleLine = 0;
    // How many times this control alone was invalidated.
    int invalidations = 0;
};

// A dialog window with no screen: its controls are plain state that tests and front-ends read.
class HeadlessWindow final : public WindowHost {
  public:
    // Keeps references to the system, the dialog and the template, all of which must outlive the
    // window.
    HeadlessWindow(HeadlessWindowSystem& system, CDialog& dialog, const DialogTemplate& tmpl);

    CDialog& dialog() const { return dialog_; }
    const DialogTemplate& dialogTemplate() const { return tmpl_; }
    const ControlState& control(int id) const;
    // False for id-less statics, which never get state.
    bool hasControl(int id) const { return controls_.count(id) != 0; }
    // True from the first endDialog call on.
    bool ended() const { return result_.has_value(); }
    // Empty until the dialog ends.
    std::optional<int> result() const { return result_; }

    // The last setWindowPos values, and how many times it was called.
    struct Placement {
        int x = 0, y = 0, width = 0, height = 0;
        int moves = 0;
    };
    const Placement& placement() const { return placement_; }
    // A separator is recorded as command 0 with empty text.
    const std::vector<std::pair<int, std::string>>& systemMenuItems() const { return menu_; }
    // Lets a test give the window no system menu; it has one by default.
    void setSystemMenu(bool present) { systemMenu_ = present; }
    // Each setIcon call in order, with whether the large icon was set.
    const std::vector<std::pair<int, bool>>& iconsSet() const { return icons_; }
    void setIconic(bool iconic) { iconic_ = iconic; }
    // Only the positions of drawn icons are recorded; the icon id is dropped.
    const std::vector<std::pair<int, int>>& iconsDrawn() const { return iconsDrawn_; }
    // How many times the icon background was erased.
    int iconBackgroundErases() const { return iconErases_; }
    // Window-wide invalidations, counting those from each immediate redraw.
    int windowInvalidations() const { return windowInvalidations_; }
    // The banner picture at each immediate redraw.
    const std::vector<int>& redraws() const { return redraws_; }

    // WindowHost
    std::string text(int id) const override;
    void setText(int id, const std::string& text) override;
    void appendText(int id, const std::string& more) override;
    void enable(int id, bool enabled) override;
    bool isEnabled(int id) const override;
    void setBitmap(int id, int bitmapId) override;
    void setRange(int id, int low, int high) override;
    void setPos(int id, int pos) override;
    int pos(int id) const override;
    int lineCount(int id) const override;
    void lineScroll(int id, int lines) override;
    void invalidate(int id, bool erase) override;
    void redrawNow() override;
    void setWindowPos(int x, int y, int width, int height) override;
    bool hasSystemMenu() const override { return systemMenu_; }
    void appendMenuSeparator() override { menu_.emplace_back(0, std::string()); }
    void appendMenuItem(int command, const std::string& text) override {
        menu_.emplace_back(command, text);
    }
    void setIcon(int iconId, bool big) override { icons_.emplace_back(iconId, big); }
    bool isIconic() const override { return iconic_; }
    Size clientSize() const override;
    // A fixed 32 by 32 size, independent of any setting.
    Size iconSize() const override { return {32, 32}; }
    void eraseIconBackground() override { ++iconErases_; }
    void drawIcon(int x, int y, int /*iconId*/) override { iconsDrawn_.emplace_back(x, y); }
    int setTimer(int id, int periodMs) override;
    void postCommand(int controlId) override;
    void messageBox(const std::string& text) override;
    std::optional<std::string> fileOpen(const FileDialogSpec& spec) override;
    void endDialog(int result) override;

  private:
    ControlState* find(int id);
    const ControlState* find(int id) const;

    HeadlessWindowSystem& system_;
    CDialog& dialog_;
    const DialogTemplate& tmpl_;
    // An ordered map, which redrawNow relies on to choose the highest-id owner-draw button.
    std::map<int, ControlState> controls_;
    Placement placement_;
    std::vector<std::pair<int, std::string>> menu_;
    bool systemMenu_ = true;
    std::vector<std::pair<int, bool>> icons_;
    bool iconic_ = false;
    std::vector<std::pair<int, int>> iconsDrawn_;
    int iconErases_ = 0;
    int windowInvalidations_ = 0;
    std::vector<int> redraws_;
    // Set once by endDialog; ended() and result() read it.
    std::optional<int> result_;
};

}  // namespace platform::headless
