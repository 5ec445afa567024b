import QtQuick 2.12
import QtQuick.Controls 2.12
import "../Component" as Element
import "../ChannelComponent" as Channel

// The numerical calculation table: its switch, a manual run, and ten rows
// of type, target, threshold and method. Every edit goes to the control as
// the row number, the column and the index chosen (or the value entered).
Item {
    id: numerical
    objectName: "numericalPage"

    readonly property int rowHeight: 34
    // The control renews the table without telling (the row edited is what
    // it tells, and a new unit list): the rows are read again on either, so
    // a choice shows at once and opens the row's next column.
    readonly property var rows: {
        OperationControl.numericalCalcRow
        OperationControl.allUnitName
        return OperationControl.numericalCalc
    }

    function rowOf(r) {
        return rows && r < rows.length ? rows[r] : ({ "type": 0 })
    }

    // The types whose rows use a threshold, and those with a method.
    function usesThreshold(type) {
        var label = OperationControl.allType[type]
        return ["Usage Ratio", "ON Time", "OFF Time", "ON Count", "OFF Count"].indexOf(label) >= 0
    }
    function usesMethod(type) {
        var label = OperationControl.allType[type]
        return label === "Aggregation" || label === "Integration"
    }

    Row {
        id: head
        spacing: 10
        Element.MyLabel {
            width: 160
            height: numerical.rowHeight
            txt: qsTr("Numerical Calc")
        }
        Element.MySwitch {
            objectName: "numCalcSwitch"
            height: numerical.rowHeight
            checked: OperationControl.numCalcSwitch
            onToggled: {
                OperationControl.numCalcSwitch = checked
                checked = Qt.binding(function () { return OperationControl.numCalcSwitch })
            }
        }
        Element.MyButton {
            objectName: "executeButton"
            width: 120
            height: numerical.rowHeight
            text: qsTr("Execute")
            onClicked: root.excuteclick()
        }
    }

    Column {
        anchors.top: head.bottom
        anchors.topMargin: 10
        spacing: 6

        Row {
            spacing: 6
            Repeater {
                model: [
                    { w: 50, t: qsTr("No.") }, { w: 170, t: qsTr("Type") },
                    { w: 300, t: qsTr("Target CH") }, { w: 150, t: qsTr("Threshold") },
                    { w: 150, t: qsTr("Method") }
                ]
                Element.MyLabel {
                    width: modelData.w
                    height: numerical.rowHeight
                    txt: modelData.t
                }
            }
        }

        Repeater {
            model: 10
            Row {
                id: tableRow
                readonly property int rowNumber: index + 1
                readonly property var row: numerical.rowOf(index)
                readonly property int type: row.type === undefined ? 0 : row.type
                readonly property bool allCh: row.targetUnit === undefined || row.targetUnit === 0
                objectName: "numRow_" + rowNumber
                spacing: 6

                Element.MyLabel {
                    width: 50
                    height: numerical.rowHeight
                    isSubtag: true
                    txt: String(tableRow.rowNumber)
                }
                Channel.ChannelChoice {
                    objectName: "type"
                    width: 170
                    height: numerical.rowHeight
                    byIndex: true
                    choices: OperationControl.allType
                    shown: {
                        var list = [qsTr("OFF")]
                        for (var i = 1; i < OperationControl.allType.length; ++i)
                            list.push(qsTranslate("MyComobox", OperationControl.allType[i]))
                        return list
                    }
                    value: tableRow.type
                    onChosen: root.numericalchange(tableRow.rowNumber, "type", index)
                }
                Channel.ChannelChoice {
                    objectName: "targetUnit"
                    width: 147
                    height: numerical.rowHeight
                    enabled: tableRow.type !== 0
                    byIndex: true
                    choices: OperationControl.allUnitName
                    shown: {
                        var list = []
                        for (var i = 0; i < OperationControl.allUnitName.length; ++i)
                            list.push(qsTranslate("ChannelComponent", OperationControl.allUnitName[i]))
                        return list
                    }
                    value: tableRow.row.targetUnit === undefined ? 0 : tableRow.row.targetUnit
                    onChosen: root.numericalchange(tableRow.rowNumber, "targetUnit", index)
                }
                Channel.ChannelChoice {
                    objectName: "targetChName"
                    width: 147
                    height: numerical.rowHeight
                    enabled: tableRow.type !== 0 && !tableRow.allCh
                    byIndex: true
                    choices: tableRow.row.allChName === undefined ? [] : tableRow.row.allChName
                    value: tableRow.row.targetChName === undefined ? -1 : tableRow.row.targetChName
                    onChosen: root.numericalchange(tableRow.rowNumber, "targetChName", index)
                }
                Element.MyTextInput {
                    objectName: "threshold"
                    width: 150
                    height: numerical.rowHeight
                    controlreadOnly: !numerical.usesThreshold(tableRow.type)
                    controltext: tableRow.row.threshold === undefined ? "" : String(tableRow.row.threshold)
                    onTextValChange: {
                        var v = root.verification(inputVal, false, true, "", "", "", "", true)
                        if (v !== "")
                            root.numericalchange(tableRow.rowNumber, "threshold", Number(v))
                    }
                }
                Channel.ChannelChoice {
                    objectName: "method"
                    width: 150
                    height: numerical.rowHeight
                    enabled: numerical.usesMethod(tableRow.type)
                    byIndex: true
                    choices: OperationControl.allMethod
                    shown: {
                        var list = []
                        for (var i = 0; i < OperationControl.allMethod.length; ++i)
                            list.push(qsTranslate("MyComobox", OperationControl.allMethod[i]))
                        return list
                    }
                    value: tableRow.row.method === undefined ? 0 : tableRow.row.method
                    onChosen: root.numericalchange(tableRow.rowNumber, "method", index)
                }
            }
        }
    }
}
