#pragma once

class FelkoDBHelper;

// Two marker folders tell the maker's other installers that a product from outside the family still needs the shared
// desktop components. Failures are only logged.

void createReferenceFiles();

/// Removes them once the database shows that no such product is installed in its own right.
void removeReferenceFiles(FelkoDBHelper& db);
