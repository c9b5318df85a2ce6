/*
 * Turns the XY part of a move into an angle, sorts it into a sector and reports just the
 * difference to the output already on, so repeated moves in one sector return an empty Change.
 */
#include "realmachine/mistnozzles.h"

#include "config/coordinates.h"

MistNozzles::Change MistNozzles::Select(const AxisVector& d, bool mist)
{
    Change change;
    double radius = 0, angle = 0;
    CartesianToPolar(d[0], d[1], &angle, &radius);
    if (mist) {
        if (radius == 0) {
            if (m_output != 0)
                return change;
            // m_angle outlives switching the mist off, so mist turned on at standstill starts from
            // the last chosen direction.
            angle = m_angle;
        }
        const double g = m_offset;
        double lo = g, m = 180 - g, l = 180 + g, h = 360 - g;
        if (m_output != 0) {
            // With offset 45 and output 20 on, lo is 50 and h is 310: a move at 48 degrees stays
            // on 20, while from off it would choose 22.
            if (m_angle == 0) {
                h -= 5;
                lo += 5;
            } else if (m_angle == 90) {
                m += 5;
                lo -= 5;
            } else if (m_angle == 180) {
                l += 5;
                m -= 5;
            } else {
                h += 5;
                l -= 5;
            }
        }
        double direction;
        int output;
        if (angle < lo || angle >= h) {
            direction = 0;
            output = 20;
        } else if (angle < m) {
            direction = 90;
            output = 22;
        } else if (angle < l) {
            direction = 180;
            output = 21;
        } else {
            direction = 270;
            output = 23;
        }
        m_angle = direction;
        if (output != m_output) {
            change.off = m_output;
            change.on = output;
            m_output = output;
        }
    } else if (m_output != 0) {
        change.off = m_output;
        m_output = 0;
    }
    return change;
}
