// The checks of a number typed on a settings page, shared by the pages that
// take levels and scale ends. An entry a check refuses is not stored: the
// root window's prompt says why, and the field shows the stored value again.

// The typed number of a field shown in `units`, cut to `decimals`;
// undefined when nothing was typed or the root window's check refused it.
function typedNumber(inputVal, units, decimals) {
    var unit = units === undefined ? "" : units
    var prompted = root.showcheckerror || root.showisempty
    var checked = root.verification(inputVal, false, true, "", "", decimals, unit, true)
    if (checked === "" || (!prompted && (root.showcheckerror || root.showisempty)))
        return undefined
    var number = Number(String(checked).replace(unit, ""))
    return isNaN(number) ? undefined : number
}

function shown(value, units) {
    return root.transExponential(String(value), "") + (units === undefined ? "" : units)
}

// Whether `value` lies within lower ... upper (the channel's limits, in the
// units shown); when not, "Verification failed！" names what is allowed.
function withinLimits(value, lower, upper, units) {
    if (typeof lower !== "number" || typeof upper !== "number"
            || (value >= lower && value <= upper))
        return true
    root.checkErrorText = qsTr("Allowed: %1 to %2").arg(shown(lower, units)).arg(shown(upper, units))
    root.showcheckerror = true
    return false
}

// Whether an upper end lies above its lower end (a window may also close to
// one value: `equalAllowed`); when not, the root window says the upper limit
// must be greater. An end not known yet does not count.
function inOrder(upper, lower, equalAllowed) {
    if (typeof upper !== "number" || typeof lower !== "number" || upper > lower
            || (equalAllowed && upper === lower))
        return true
    root.showpup = true
    return false
}

// A window edge ("Upper" or "Lower", other keys pass) entered as `value`
// against the window's other edge.
function edgeInOrder(key, value, upper, lower) {
    if (key === "Upper")
        return inOrder(value, lower, true)
    if (key === "Lower")
        return inOrder(upper, value, true)
    return true
}
