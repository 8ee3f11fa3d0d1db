// The snapshot of the storyboard and the timeline (board_views.cpp). False when a picture could not
// be made or written.
#pragma once

#include <QString>

bool SnapshotBoardViews(const QString& out);
