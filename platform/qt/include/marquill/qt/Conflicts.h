// What the windows do when another user has the same database open: the
// choice offered when a save meets their change, and the refresh key that
// shows what they saved.
#pragma once

#include <functional>

#include "marquill/data/DataSet.h"

class QString;
class QWidget;

namespace marquill::app {

// Asks the user whether to reload the record (dropping the pending change
// and showing the other user's) or to overwrite the other's change; Cancel
// keeps the pending change in the grid to decide later. A record the other
// user deleted can only be reloaded. Raises what the chosen action raises.
void ResolveConflict(const platform::EDatabaseConflict& conflict);

// What to do with changes not yet saved when a window closes.
enum class TPendingAnswer { paSave, paDiscard, paCancel };
// Asks "未保存の変更が N 件あります" with 保存 / 破棄 / キャンセル (Cancel, the
// default for Esc, keeps the window open). `what` names the changes.
TPendingAnswer AskAboutPending(QWidget* parent, int count, const QString& what);

// A Refresh action (F5) on `window` that runs `refresh` guarded.
void AddRefreshAction(QWidget* window, std::function<void()> refresh);

}  // namespace marquill::app
