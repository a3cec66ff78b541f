// The ending of every follow that the operator's stop asks for. The follow screen registers it; the stop calls it
// and tells which follows really ended.

type Ending = (source: string) => Promise<string[]>;

let registered: Ending | null = null;

export function registerFollowEnding(ending: Ending): () => void {
  registered = ending;
  return () => {
    if (registered === ending) registered = null;
  };
}

/** Ends the follows for a user stop; the names of those stopped, which the log line tells. */
export async function endFollowsOnUserStop(log: (text: string) => void, source = "app"): Promise<string[]> {
  const stopped = registered ? await registered(source) : [];
  if (stopped.length > 0) {
    log(`⏹ 베팅을 멈춰 AI 따라가기도 껐습니다(${stopped.join(" · ")}). 다시 따라가려면 AI 순위에서 «따라가기».`);
  }
  return stopped;
}
