import QtQuick 2.15

// The lane results view of this race kind; for now the shared lane view.
LaneResultsView {
    id: laneResultsMotoGymkhana
    objectName: "laneResultsMotoGymkhana"
}
