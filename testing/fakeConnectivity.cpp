/*
 * Announces a state only when it differs, storing it before emitting.
 */
#include "testing/fakeConnectivity.h"

void FakeConnectivity::setState(NetworkState state)
{
    if (state == m_state)
        return;
    m_state = state;
    emit stateChanged(state);
    emit changed(connectivity::flagOnChange(state));
}
