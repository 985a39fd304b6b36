#pragma once

class DownloadGlobalData;

/// Queues a job for each segment that a prepared download still lacks, and sets its count of pending segments.
/// What an earlier download left in the partial file is validated and announced first. False when memory has run out.
bool planSegments(DownloadGlobalData& download);
