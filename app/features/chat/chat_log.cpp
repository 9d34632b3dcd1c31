/*
 * Defines the logging category that the chat screens' detached requests use.
 */
#include "features/chat/chat_log.h"

Q_LOGGING_CATEGORY(lcChat, "varnel.chat")
