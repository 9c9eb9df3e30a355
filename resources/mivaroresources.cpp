/*
 * Registers the resources linked in from the static library.
 */
#include "mivaroresources.h"

#include <QtGlobal>

// Outside the namespace, because Q_INIT_RESOURCE cannot be used inside one.
static void initResourceLibrary()
{
    Q_INIT_RESOURCE(mivaroresources);
}

namespace MivaroResources {

void init()
{
    initResourceLibrary();
}

} // namespace MivaroResources
